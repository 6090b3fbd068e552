// Writes that take their time: a change waits, in the backend, while another
// program holds the portfolio file's lock (up to about 5 s). Until it answers,
// the status banner says it is being saved, so the action shows as busy; the
// text goes as the answer comes, before the action shows its own outcome.
import type { ArgsParam, DirectCommand, ReplyOf, SourceCommand } from './commands';
import type { Invoke, InvokeDirect } from './replies';

/** The banner's text while a write has not answered after SLOW_WRITE_MS. */
export const SAVING_TEXT = 'Saving… (waiting for the portfolio file)';
export const SLOW_WRITE_MS = 400;

export interface SlowWrites {
  invoke: Invoke;
  invokeDirect: InvokeDirect;
}

/** How many writes show SAVING_TEXT and have not answered; kept across the invokers made for one banner. */
export interface SlowCount {
  slow: number;
}

/** The two invokers, each write showing SAVING_TEXT while it is slow; the banner is emptied once the last slow one answers. */
export function slowWrites(
  invoke: Invoke,
  invokeDirect: InvokeDirect,
  setStatus: (text: string) => void,
  count: SlowCount = { slow: 0 },
): SlowWrites {
  const track = <T,>(reply: Promise<T>): Promise<T> => {
    let shown = false;
    const timer = setTimeout(() => {
      shown = true;
      count.slow += 1;
      setStatus(SAVING_TEXT);
    }, SLOW_WRITE_MS);
    const done = () => {
      clearTimeout(timer);
      if (shown && --count.slow === 0) setStatus('');
    };
    return reply.then(
      (value) => {
        done();
        return value;
      },
      (err: unknown) => {
        done();
        throw err;
      },
    );
  };
  return {
    invoke: <C extends SourceCommand>(cmd: C, ...args: ArgsParam<C>): Promise<ReplyOf<C>> => track(invoke(cmd, ...args)),
    invokeDirect: <C extends DirectCommand>(cmd: C, ...args: ArgsParam<C>): Promise<ReplyOf<C>> => track(invokeDirect(cmd, ...args)),
  };
}

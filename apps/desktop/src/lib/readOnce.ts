// One action's readings: the loaders that run for one action (a source switch,
// a positions import) and need the same reply share one request for it.
import type { ArgsParam, ReplyOf, SourceCommand } from './commands';
import type { Invoke } from './replies';

/** An invoker that sends each distinct reading once for its lifetime; a failed one may be sent again. */
export function readOnce(invoke: Invoke): Invoke {
  const sent = new Map<string, Promise<unknown>>();
  return <C extends SourceCommand>(cmd: C, ...args: ArgsParam<C>) => {
    const key = JSON.stringify([cmd, args[0] ?? {}]);
    let reply = sent.get(key);
    if (!reply) {
      reply = invoke(cmd, ...args);
      sent.set(key, reply);
      reply.catch(() => sent.delete(key));
    }
    return reply as Promise<ReplyOf<C>>;
  };
}

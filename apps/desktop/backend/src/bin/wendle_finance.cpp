// wendle-finance: the desktop program.
#include "platform/run.h"

int main() { wendle_finance_lib::run(); }

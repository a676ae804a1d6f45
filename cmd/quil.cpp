// quil: the program. Everything it does is in the library; main only hands
// over the command line and returns the run's exit code.
#include "app/program.h"
#include "run/run.h"

int main(int argc, char** argv) {
  quil::Run run;
  for (int i = 1; i < argc; ++i) run.args.emplace_back(argv[i]);
  return quil::RunProgram(run);
}

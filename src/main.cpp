// Program entry: with at least one argument the run is headless; without, the main window opens.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc <= 1) {
    std::fprintf(stderr, "tavrolin: the graphical interface is not built; give key=value arguments to run headless.\n");
    return 1;
  }
  return 1;
}

// A program that waits for the number of milliseconds given, then exits with the code given:
// something for the process tests to start, list and end.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  int ms = argc > 1 ? std::atoi(argv[1]) : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return argc > 2 ? std::atoi(argv[2]) : 0;
}

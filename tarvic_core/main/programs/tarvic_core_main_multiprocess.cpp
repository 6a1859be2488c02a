// The multi-process main program (see tarvic_core/main/zq_main_multiprocess_program.hpp).
#include "tarvic_core/main/zq_main_multiprocess_program.hpp"

int main(int argc, char** argv) { return tarvic_core::main_multiprocess(argc, argv); }

#pragma once

// seal_bench batch: kolvex-cli sealing and opening N files of S bytes in one folder in one call,
// beside batch_floor on the same files, rounds taking turns, on all CPUs and on two.
int runBatchBench(int argc, char** argv);

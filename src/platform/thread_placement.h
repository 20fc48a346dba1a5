#pragma once
// Where a worker thread runs beside the thread that feeds it.
//
// The scheduler wakes a sleeping thread most often on the processor of the
// thread that wakes it, so a worker and its feeder can end up taking turns
// on one processor with another idle: on a virtual machine, where a halted
// idle processor looks busy, for a whole render. A worker kept off its
// feeder's processor cannot: the feeder keeps its own, the worker takes any
// other the process may use.
namespace zv {

// The processor the calling thread runs on, -1 where the system does not say.
int currentProcessor();

// Keeps the calling thread off processor cpu, where the process may use
// another; otherwise (cpu -1, one processor) leaves it as it is.
void keepOffProcessor(int cpu);

}  // namespace zv

#pragma once
// Runs work(i) for every i in [0, count) on all cores (OpenMP), for the stages of a
// bake whose items (nodes, bindings) are independent of each other. An exception
// does not leave a worker: the one of the lowest i that threw is thrown again here
// once every item has run, so the caller sees the error a loop in order would have
// met first.

#include <cstddef>
#include <exception>
#include <vector>

namespace vl {

template <class Work>
void ParallelFor(std::size_t count, const Work& work) {
    std::vector<std::exception_ptr> failures(count);
    const auto n = static_cast<long long>(count);
#pragma omp parallel for schedule(dynamic, 4)
    for (long long i = 0; i < n; ++i) {
        try {
            work(static_cast<std::size_t>(i));
        } catch (...) {
            failures[static_cast<std::size_t>(i)] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace vl

#pragma once
// How a geometry routine finds the pairs it tests. Both modes give the same
// answer: the pruned search visits, in the same order, every pair the plain
// loop over all pairs could find to matter. The plain loops stay for the
// tests and benchmarks that hold the two together.

enum class SearchMode { pruned, plain };

#pragma once
// A set of lambdas as one visitor for std::visit:
//   std::visit(base::Overload{[](const A&) {…}, [](const B&) {…}}, v);

namespace base {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace base

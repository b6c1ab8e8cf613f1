#pragma once
// Holds a variable's value and writes it back when the scope ends, also when a
// failure passes.

#include <utility>

namespace utl {

template <typename T>
class Saver_t {
public:
    explicit Saver_t(T& variable) : m_variable(variable), m_saved(variable) {}
    Saver_t(T& variable, T newValue) : m_variable(variable), m_saved(variable) { m_variable = std::move(newValue); }
    Saver_t(const Saver_t&) = delete;
    Saver_t& operator=(const Saver_t&) = delete;
    ~Saver_t() { m_variable = std::move(m_saved); }

private:
    T& m_variable;
    T m_saved;
};

} // namespace utl

#pragma once
#include <stdexcept>
#include <string>

// An error of the dataset layer: wrong state, unknown field, key violation, bad filter.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

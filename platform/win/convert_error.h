#pragma once
#include <stdexcept>
#include <string>

// A value that cannot be converted: a date that does not exist, a text that is no number.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

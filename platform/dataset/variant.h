#pragma once
#include <cstdint>
#include <string>
#include <variant>

// A field value: null, or a value of one of the field types (integer, 64-bit integer, date-time as a
// double, Boolean, string). Plain ints, doubles, bools and texts convert implicitly, so `{5, 0}` makes a key.
class TVariant {
public:
    using Storage = std::variant<std::monostate, int, double, bool, std::string, std::int64_t>;

    TVariant() = default;
    TVariant(int value) : value_(value) {}
    TVariant(std::int64_t value) : value_(value) {}
    TVariant(double value) : value_(value) {}
    TVariant(bool value) : value_(value) {}
    TVariant(std::string value) : value_(std::move(value)) {}
    TVariant(const char* value) : value_(std::string(value)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    // The held value; std::get_if / std::holds_alternative on it tell the kind.
    const Storage& Data() const { return value_; }

    bool operator==(const TVariant&) const = default;

private:
    Storage value_;
};

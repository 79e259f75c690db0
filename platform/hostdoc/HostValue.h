#pragma once
// A typed value of the host document (an attribute, a behaviour property, an
// option). Readers convert by the stored type, so a number stored as an integer
// or as a float reads the same; a missing value is Empty and reads 0.

#include <cstdint>
#include <string>
#include <variant>

namespace vl::host {

class HostValue {
public:
    using Storage = std::variant<std::monostate, double, bool, std::int32_t, std::string>;

    HostValue() = default;
    HostValue(double v) : value_(v) {}
    HostValue(bool v) : value_(v) {}
    HostValue(std::int32_t v) : value_(v) {}
    HostValue(std::string v) : value_(std::move(v)) {}
    HostValue(const char* v) : value_(std::string(v)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    const Storage& Value() const { return value_; }

    // Numbers as they are, flags as 0 or 1, texts and empty as 0.
    double AsNumber() const;
    // Non-zero numbers and true; texts and empty are false.
    bool AsFlag() const;
    // Integers as they are; floating-point numbers rounded toward zero and
    // clamped to the int32 range (NaN gives 0); flags 0 or 1; texts and empty 0.
    std::int32_t AsInt32() const;
    // Texts as they are; everything else empty.
    std::string AsText() const;

    bool operator==(const HostValue&) const = default;

private:
    Storage value_;
};

}  // namespace vl::host

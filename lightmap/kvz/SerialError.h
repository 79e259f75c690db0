#pragma once
// What the byte format throws: a stream that cannot be read as a scene, or a
// scene that cannot be written (a reference to an object that was never numbered).

#include <stdexcept>
#include <string>

namespace vl::kvz {

class SerialError : public std::runtime_error {
public:
    explicit SerialError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vl::kvz

#pragma once

#include <exception>
#include <string>
#include <utility>

// The one way failures travel: a message for the user, caught only at the top
// (the window's application object, or the converter's main).
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

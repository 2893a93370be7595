#pragma once

#include "base/NextStep.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The one way failures travel: a message for the user, caught only at the top
// (the window's application object, or the converter's main), and what to do about it,
// kept apart for each of those to word for itself.
class Exception : public std::exception {
public:
    explicit Exception(std::string message, std::optional<NextStep> step = std::nullopt)
        : message_(std::move(message)), step_(std::move(step))
    {
    }

    const std::string& Message() const noexcept { return message_; }
    const std::optional<NextStep>& Step() const noexcept { return step_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    std::optional<NextStep> step_;
};

// Throws Exception "<name>: <what>", the form of every stage's refusal of a picture.
[[noreturn]] inline void RefusePicture(std::string_view name, std::string_view what,
                                       std::optional<NextStep> step = std::nullopt)
{
    throw Exception(std::string(name) + ": " + std::string(what), std::move(step));
}

// How the program's steps report failure: an exit status and the message of the "velsa-denoise: " line.
#pragma once

#include <string>
#include <utility>

namespace velsa::tool
{

/** Exit statuses. */
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitBadInput = 2;

/** A failure with its exit status; none when the status is exitOk. */
struct Failure
{
    int status = exitOk;
    std::string message;
    explicit operator bool() const { return status != exitOk; }
};

/** The user's input or files are at fault: exit status 2. */
inline Failure badInput(std::string message)
{
    return {exitBadInput, std::move(message)};
}

/** The plug-in or the machine failed: exit status 1. */
inline Failure failed(std::string message)
{
    return {exitFailed, std::move(message)};
}

} // namespace velsa::tool

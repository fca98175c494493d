// A private X server for the tests: Xvfb on a display number it picks itself (-displayfd), reachable only
// through its local socket and only with the cookie the test writes for it. DISPLAY and XAUTHORITY of this
// process point at it while it runs, so that the module connects there as it would to a desktop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace velsa::x11test
{

class PrivateXServer
{
public:
    PrivateXServer() = default;
    ~PrivateXServer() { stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    /** Starts Xvfb with one 1920 x 1080 screen of depth 24 and waits until it takes connections. False, with
        `error` set, when it cannot be started. */
    bool start(std::string& error);
    void stop();

    const std::string& display() const { return name; }

private:
    pid_t server = -1;
    std::string folder; ///< holds the cookie file
    std::string name;
};

/** Starts the server before the first test runs (not while tests are only listed) and stops it at the end. */
class XServerEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    PrivateXServer server;
};

} // namespace velsa::x11test

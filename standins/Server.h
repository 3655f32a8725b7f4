#pragma once

#include "Http.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

// The HTTP side: one listening socket on 127.0.0.1, requests handed to the router
// as plain values, the test controls in between when they are on.
namespace vst::standins {

class TestControls;

constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;

class Server {
public:
    Server(const Router &router, TestControls *controls);
    ~Server();

    // Binds 127.0.0.1:port (0: a free port). False when the port cannot be had.
    bool bind(int port);
    int port() const { return m_port; }
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Safe from any thread.
    void stop();

private:
    Reply answer(const Request &req);

    const Router &m_router;
    TestControls *m_controls;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = -1;
};

} // namespace vst::standins

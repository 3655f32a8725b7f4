#pragma once

#include "Server.h"

#include <list>
#include <microhttpd.h>
#include <string>

// What the server keeps of a connection and of a request on it (Server.cpp,
// ServerBodies.cpp).
namespace vst::standins {

// One client connection (libmicrohttpd's socket context).
struct Server::Connection {
    int fd = -1;
    std::string peer;
    bool answering = false;  // a request was read whole and is being answered
    bool cut = false;        // shut down by the server
    Clock::time_point since; // when its present request could begin
    bool begun = false;      // its present request's first line has come
    // Its request whose head has come and whose body is being read, and that
    // body's pace; null before the head and once the body is read whole.
    Exchange *reading = nullptr;
    BodyPace pace;
    // Answered before its body (or head) was read whole (endEarly, endHeadEarly), when.
    bool endedEarly = false;
    Clock::time_point ended{};
};

// One request from its first line to the end of its answer (libmicrohttpd's
// request context).
struct Server::Exchange {
    enum class Stage { Head, Body, Working, Ready, Answered };
    Connection *connection = nullptr;
    std::string target; // as sent, with the query
    Request req;
    Stage stage = Stage::Head;
    bool countFields = false; // a body that is not multipart: its form fields are counted
    size_t announced = 0;     // the body's Content-Length (0: none, or chunks)
    size_t largestBody = 0;   // the largest body its route takes
    size_t received = 0;      // body bytes read so far
    bool paced = false;       // it has a body: the library's time limit was raised for it
    size_t fields = 1;
    // What the body holds of the server's budget. Until the body is read whole
    // (dispatch), req.body is changed only through it: another body may shed it.
    BodyRoom room;
    Reply reply;
    // Handed to the workers: the connection, when, and where it waits in m_unstarted.
    MHD_Connection *handle = nullptr;
    Clock::time_point handed{};
    std::list<Exchange *>::iterator unstarted{};
    bool queued = false;    // a worker's job refers to it still
    bool expired = false;   // refused as no worker began it in time
    bool abandoned = false; // the connection ended while a worker had the request
};

} // namespace vst::standins

#pragma once

#include <juce_core/juce_core.h>

/**
    A tiny HTTP server for the update checker's tests, on 127.0.0.1 at a free port, answering each
    connection on its own thread, one connection at a time. It records the request line of every
    request and answers with the body it was given (with a Content-Length), with an endless body (no
    length, data until the client hangs up), or not at all (it keeps the connection open and silent).
    It can also redirect once to "/final" (which answers with the body), redirect every request to
    itself (a loop, each redirect carrying the body), or announce a longer body than it sends and
    hang up.
*/
class LocalHttpServer : private juce::Thread
{
public:
    enum class Answer
    {
        body,
        endlessBody,
        silence,
        redirectOnce,
        redirectLoop,
        cutShort
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    /** False when no listening socket could be made. */
    bool isListening() const { return port > 0; }

    /** "http://127.0.0.1:PORT" followed by the path. */
    juce::String address (const juce::String& path) const;

    void answerWith (Answer kind, const juce::String& body = {}, int statusCode = 200);

    /** The request lines received so far ("GET /path?query HTTP/1.1"), oldest first. */
    juce::StringArray requestLines() const;

    /** The number of bytes of the endless body sent on the latest connection. */
    juce::int64 endlessBytesSent() const { return endlessSent.load(); }

private:
    void run() override;
    void serve (juce::StreamingSocket& client);

    juce::StreamingSocket listener;
    int port = 0;

    juce::CriticalSection lock;
    Answer answer = Answer::body;
    juce::String answerBody;
    int answerStatus = 200;
    juce::StringArray requests;
    std::atomic<juce::int64> endlessSent { 0 };
};

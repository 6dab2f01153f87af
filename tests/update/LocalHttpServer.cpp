#include "update/LocalHttpServer.h"

#include <sys/socket.h>

LocalHttpServer::LocalHttpServer()
    : juce::Thread ("LocalHttpServer")
{
    // Port 0 lets the system choose; when the listener cannot be made, port stays 0, isListening()
    // is false and no thread is started.
    if (listener.createListener (0, "127.0.0.1"))
    {
        // Read back because the requested port was 0.
        port = listener.getBoundPort();
        startThread();
    }
}

LocalHttpServer::~LocalHttpServer()
{
    // The thread is stopped before the listener is closed, so run() never polls a closed socket;
    // every wait in serve() rechecks threadShouldExit about every 50 ms.
    signalThreadShouldExit();
    stopThread (10000);
    listener.close();
}

juce::String LocalHttpServer::address (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void LocalHttpServer::answerWith (Answer kind, const juce::String& body, int statusCode)
{
    // Under the lock so that serve() always takes kind, body and status as one consistent set.
    const juce::ScopedLock sl (lock);
    answer = kind;
    answerBody = body;
    answerStatus = statusCode;
}

juce::StringArray LocalHttpServer::requestLines() const
{
    const juce::ScopedLock sl (lock);
    // A copy made under the lock, so the caller can go through it while the server thread keeps
    // appending.
    return requests;
}

void LocalHttpServer::run()
{
    // One connection at a time: the next one is accepted only after serve() returns, and the
    // unique_ptr closes the socket then, which is what ends each "Connection: close" answer.
    while (! threadShouldExit())
    {
        // Polled, so that the destructor can stop the thread without a connection arriving.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client != nullptr)
            serve (*client);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& client)
{
    // The request head, up to the empty line.
    juce::MemoryBlock head;
    char byte = 0;
    // One byte per read so that reading stops exactly at the "\r\n\r\n" ending the head; the 64
    // KiB cap ends a head that never completes.
    while (! threadShouldExit() && ! head.toString().contains ("\r\n\r\n") && head.getSize() < 65536)
    {
        const int ready = client.waitUntilReady (true, 50);
        // An error or a closed connection drops it without recording any request line.
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        if (client.read (&byte, 1, false) != 1)
            return;
        head.append (&byte, 1);
    }

    Answer kind;
    juce::String body;
    int status = 200;
    {
        const juce::ScopedLock sl (lock);
        // Only the request line is kept, such as "GET /veltrane/latest_version.txt?r=5 HTTP/1.1",
        // even when the head was cut off by the size cap.
        requests.add (head.toString().upToFirstOccurrenceOf ("\r\n", false, false));
        kind = answer;
        body = answerBody;
        status = answerStatus;
    }

    // Returns false as soon as the peer stops taking data; the endless body uses that to stop.
    const auto send = [&client] (const juce::String& text)
    {
        // send() with MSG_NOSIGNAL: a client that hangs up must not raise SIGPIPE in the test process.
        const auto utf8 = text.toStdString();
        size_t sent = 0;
        while (sent < utf8.size())
        {
            const auto n = ::send (client.getRawSocketHandle(), utf8.data() + sent, utf8.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    };

    // For "GET /final?x=1 HTTP/1.1": after the first space "/final?x=1 HTTP/1.1", up to the next
    // space "/final?x=1", up to "?" "/final".
    const auto path = head.toString().fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("?", false, false);

    if (kind == Answer::redirectOnce || kind == Answer::redirectLoop)
    {
        // redirectOnce answers "/final" with the body branch below, using the configured status;
        // every other path, and every request of redirectLoop, gets a 302 whose body is the
        // configured text.
        if (kind == Answer::redirectOnce && path == "/final")
            kind = Answer::body;
        else
            return (void) send ("HTTP/1.1 302 Found\r\nLocation: " + juce::String (kind == Answer::redirectOnce ? "/final" : "/loop")
                                + "\r\nContent-Type: text/plain\r\nContent-Length: " + juce::String ((int) body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    if (kind == Answer::cutShort)
    {
        // Announces 10 bytes more than it sends, then the connection closes, so the client sees a
        // truncated body.
        send ("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + juce::String ((int) body.getNumBytesAsUTF8() + 10) + "\r\nConnection: close\r\n\r\n" + body);
        return;
    }

    if (kind == Answer::body)
    {
        // Any status but 200 gets the reason "Answer", for example "HTTP/1.1 404 Answer".
        send ("HTTP/1.1 " + juce::String (status) + (status == 200 ? " OK" : " Answer") + "\r\nContent-Type: text/plain\r\nContent-Length: " + juce::String ((int) body.getNumBytesAsUTF8())
              + "\r\nConnection: close\r\n\r\n" + body);
        return;
    }

    if (kind == Answer::endlessBody)
    {
        // No length: the body ends only when the client hangs up (or after far more than any
        // version file, so that a client that never stops cannot keep the test running forever).
        endlessSent = 0;
        // endlessSent was reset just above so endlessBytesSent() counts only this connection; it
        // is atomic because the test thread reads it.
        if (! send ("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"))
            return;
        // 1024 ASCII characters per chunk, so length() counts bytes and the 64 MiB cap allows at
        // most 65536 chunks.
        const juce::String chunk = juce::String::repeatedString ("9.", 512);
        while (! threadShouldExit() && endlessSent < (juce::int64) 64 * 1024 * 1024 && send (chunk))
            endlessSent += chunk.length();
        return;
    }

    // Silence: keep the connection open without answering until the client gives up.
    while (! threadShouldExit())
    {
        // Bytes the client sends are read and discarded; the loop ends when the client closes
        // (read returns 0 or less), on an error, or when the thread is told to exit.
        const int ready = client.waitUntilReady (true, 50);
        if (ready < 0 || (ready == 1 && client.read (&byte, 1, false) <= 0))
            return;
    }
}

#pragma once

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QString>

// Reads a multipart/form-data body as it arrives, in pieces of any size,
// holding no more than one piece and a delimiter's length of it: a part's
// content goes to the handler as it is read. Header blocks of parts are
// bounded (kMaxPartHeaderBytes), and so is what comes before the first
// part.
class MultipartReader {
public:
    static constexpr qsizetype kMaxPartHeaderBytes = 8 * 1024;

    class Handler {
    public:
        virtual ~Handler() = default;
        // A part starts: its form name and, for a file, its file name
        // (empty for a plain field). False stops the reading.
        virtual bool partBegins(const QString& name, const QString& fileName) = 0;
        virtual bool partData(QByteArrayView bytes) = 0;
        virtual bool partEnds() = 0;
    };

    enum class Status { Reading, Done, Failed, Stopped };

    MultipartReader(QByteArray boundary, Handler& handler);

    // The boundary of a "multipart/form-data; boundary=..." content type;
    // empty for any other type.
    static QByteArray boundaryOf(const QByteArray& contentType);

    Status feed(QByteArrayView bytes);
    Status status() const { return status_; }

private:
    enum class State { Preamble, AfterDelimiter, Headers, Content, Epilogue };
    bool step();
    bool parseHeaders(QByteArrayView block);

    QByteArray delimiter_; // CRLF "--" boundary
    QByteArrayMatcher matcher_;
    Handler& handler_;
    QByteArray buffer_;
    State state_ = State::Preamble;
    Status status_ = Status::Reading;
};

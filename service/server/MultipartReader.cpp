/*
 * Splits a multipart/form-data body, fed in pieces of any size, into parts for a Handler. feed
 * appends to one buffer and runs step until it needs more bytes; step walks through preamble,
 * delimiter, part headers and content, passing each part's name and file name to partBegins, its
 * content to partData and its end to partEnds. A false from any handler call ends reading with
 * Status::Stopped, malformed or oversized input gives Failed, and the closing delimiter gives
 * Done.
 */
#include "service/server/MultipartReader.h"

#include <QList>

namespace {

constexpr QByteArrayView kCrlf = "\r\n";
constexpr QByteArrayView kHeadEnd = "\r\n\r\n";

// The value of `name="..."` in a header's parameters; empty when absent.
QString parameter(const QByteArray& header, const QByteArray& name) {
    // The first piece whose name matches, ignoring case, wins; the value keeps its case, and
    // quotes are dropped only when both ends have one, so `name="a` yields `"a`.
    for (const QByteArray& piece : header.split(';')) {
        const QByteArray trimmed = piece.trimmed();
        if (!trimmed.toLower().startsWith(name + '=')) {
            continue;
        }
        QByteArray value = trimmed.mid(name.size() + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        return QString::fromUtf8(value);
    }
    return {};
}

} // namespace

MultipartReader::MultipartReader(QByteArray boundary, Handler& handler)
    : delimiter_("\r\n--" + boundary), matcher_(delimiter_), handler_(handler) {
    // The first delimiter has no line break before it: one is lent to it.
    buffer_ = "\r\n";
}

QByteArray MultipartReader::boundaryOf(const QByteArray& contentType) {
    const QList<QByteArray> pieces = contentType.split(';');
    if (pieces.isEmpty() || pieces.front().trimmed().toLower() != "multipart/form-data") {
        return {};
    }
    // parameter searches the whole header, but its first piece is the media type, which cannot
    // start with "boundary=". An absent or over-long boundary yields empty.
    const QByteArray boundary = parameter(contentType, "boundary").toLatin1();
    // As the standard bounds it.
    return boundary.size() <= 70 ? boundary : QByteArray();
}

MultipartReader::Status MultipartReader::feed(QByteArrayView bytes) {
    // After Done, Failed or Stopped, new bytes are not even buffered.
    if (status_ != Status::Reading) {
        return status_;
    }
    buffer_.append(bytes);
    while (status_ == Status::Reading && step()) {
    }
    return status_;
}

// One step of the reading; false when it needs more bytes (or ended).
bool MultipartReader::step() {
    switch (state_) {
    case State::Preamble: {
        const qsizetype found = matcher_.indexIn(buffer_);
        if (found < 0) {
            // The preamble is never trimmed while searching, so at most kMaxPartHeaderBytes of it
            // are accepted.
            if (buffer_.size() > kMaxPartHeaderBytes) {
                status_ = Status::Failed;
            }
            return false;
        }
        buffer_.remove(0, found + delimiter_.size());
        state_ = State::AfterDelimiter;
        return true;
    }
    case State::AfterDelimiter:
        if (buffer_.size() < 2) {
            return false;
        }
        // "--" right after a delimiter marks the closing one; whatever follows is epilogue and is
        // never read.
        if (buffer_.startsWith("--")) {
            state_ = State::Epilogue;
            status_ = Status::Done;
            return false;
        }
        if (!buffer_.startsWith(kCrlf)) {
            status_ = Status::Failed;
            return false;
        }
        buffer_.remove(0, kCrlf.size());
        state_ = State::Headers;
        return true;
    case State::Headers: {
        const qsizetype end = buffer_.indexOf(kHeadEnd);
        if (end < 0) {
            if (buffer_.size() > kMaxPartHeaderBytes) {
                status_ = Status::Failed;
            }
            return false;
        }
        if (end > kMaxPartHeaderBytes || !parseHeaders(QByteArrayView(buffer_).first(end))) {
            // parseHeaders may already have set Stopped when the handler refused the part; that
            // status is kept rather than turned into Failed.
            if (status_ == Status::Reading) {
                status_ = Status::Failed;
            }
            return false;
        }
        buffer_.remove(0, end + kHeadEnd.size());
        state_ = State::Content;
        return true;
    }
    case State::Content: {
        const qsizetype found = matcher_.indexIn(buffer_);
        if (found < 0) {
            // All but what could be the start of a delimiter is content.
            const qsizetype safe = buffer_.size() - (delimiter_.size() - 1);
            if (safe > 0) {
                if (!handler_.partData(QByteArrayView(buffer_).first(safe))) {
                    status_ = Status::Stopped;
                    return false;
                }
                buffer_.remove(0, safe);
            }
            return false;
        }
        // Data before the delimiter is handed over first; partEnds runs even for an empty part.
        if ((found > 0 && !handler_.partData(QByteArrayView(buffer_).first(found))) || !handler_.partEnds()) {
            status_ = Status::Stopped;
            return false;
        }
        buffer_.remove(0, found + delimiter_.size());
        state_ = State::AfterDelimiter;
        return true;
    }
    case State::Epilogue:
        return false;
    }
    return false;
}

bool MultipartReader::parseHeaders(QByteArrayView block) {
    QString name;
    QString fileName;
    bool disposition = false;
    // Lines split on '\n' alone, and trimming removes the '\r'. Only Content-Disposition is read;
    // if it repeats, the last one sets name and file name.
    for (const QByteArray& line : block.toByteArray().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype colon = trimmed.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        if (trimmed.left(colon).trimmed().toLower() != "content-disposition") {
            continue;
        }
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        if (!value.toLower().startsWith("form-data")) {
            // A disposition other than form-data fails the whole body, not just this part.
            return false;
        }
        disposition = true;
        name = parameter(value, "name");
        fileName = parameter(value, "filename");
    }
    if (!disposition || name.isEmpty()) {
        return false;
    }
    if (!handler_.partBegins(name, fileName)) {
        status_ = Status::Stopped;
        return false;
    }
    return true;
}

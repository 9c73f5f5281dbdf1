#pragma once

// An upload to the storage's address written by hand on a connection of
// its own, as the app's storage client frames it ("token", "key", then
// "file"): for tests that send part of one and hold it, cut it off, or
// send it whole to a service in another process.

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

namespace hand_upload {

inline constexpr int kWaitMilliseconds = 30000;

class HandUpload {
public:
    // `extraHeaders`: whole header lines, such as the service key.
    HandUpload(quint16 port, const QByteArray& host, const QString& token, const QString& key, const QByteArray& file,
               const QList<QByteArray>& extraHeaders = {}) {
        const QByteArray boundary = "hand-upload-boundary-7f3a";
        const auto field = [&](const char* name, const QString& value) {
            return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n"
                   + value.toUtf8() + "\r\n";
        };
        const QByteArray formHead = field("token", token) + field("key", key) + "--" + boundary
                                    + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + key.toUtf8()
                                    + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        const QByteArray body = formHead + file + "\r\n--" + boundary + "--\r\n";
        request_ = "POST /upload HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
        for (const QByteArray& header : extraHeaders) {
            request_ += header + "\r\n";
        }
        request_ += "Content-Type: multipart/form-data; boundary=" + boundary
                    + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        formEnd_ = request_.size() + formHead.size();
        request_ += body;
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(testing_support::scaledMilliseconds(kWaitMilliseconds));
    }

    bool isConnected() const { return connected_; }
    // Everything up to the first byte of the file.
    bool sendFormHead() { return sendUpTo(formEnd_); }
    // Up to `fraction` of the file.
    bool sendFile(double fraction) {
        const qsizetype fileBytes = request_.size() - formEnd_;
        return sendUpTo(formEnd_ + qsizetype(double(fileBytes) * fraction));
    }
    bool sendRest() { return sendUpTo(request_.size()); }
    // Gone without a word, as a phone losing its network.
    void cut() { socket_.abort(); }

    // The answer's status once it came whole (0 when none came); its body
    // in `body`.
    int status(QByteArray* body = nullptr) {
        testing_support::waitUntil(
            [&] {
                answer_ += socket_.readAll();
                return isWhole() || socket_.state() == QAbstractSocket::UnconnectedState;
            },
            kWaitMilliseconds);
        answer_ += socket_.readAll();
        if (!isWhole()) {
            return 0;
        }
        if (body) {
            *body = answer_.mid(answer_.indexOf("\r\n\r\n") + 4);
        }
        return answer_.mid(9, 3).toInt();
    }
    // Whether the whole answer came.
    bool hasAnswer() {
        answer_ += socket_.readAll();
        return isWhole();
    }

private:
    bool sendUpTo(qsizetype end) {
        if (end > sent_) {
            socket_.write(request_.mid(sent_, end - sent_));
            sent_ = end;
        }
        return testing_support::waitUntil(
            [&] {
                answer_ += socket_.readAll();
                return socket_.bytesToWrite() == 0 || socket_.state() != QAbstractSocket::ConnectedState;
            },
            kWaitMilliseconds);
    }
    bool isWhole() const {
        const qsizetype end = answer_.indexOf("\r\n\r\n");
        if (!answer_.startsWith("HTTP/1.1 ") || end < 0) {
            return false;
        }
        const qsizetype at = answer_.toLower().indexOf("content-length: ");
        const qsizetype length =
            at < 0 || at > end ? 0 : answer_.mid(at + 16, answer_.indexOf("\r\n", at) - at - 16).toLongLong();
        return answer_.size() >= end + 4 + length;
    }

    QTcpSocket socket_;
    QByteArray request_;
    qsizetype formEnd_ = 0;
    qsizetype sent_ = 0;
    QByteArray answer_;
    bool connected_ = false;
};

} // namespace hand_upload

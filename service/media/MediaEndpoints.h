#pragma once

#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

#include <QString>

#include <functional>
#include <memory>

// The files the service serves beside its API: the pictures every answer
// names (drawn and resized by ServicePictures, fetched by image views with
// no token) and the lessons' voice recordings and videos (the sample media,
// fetched by players with no token, by the capability in their address:
// LocalService::allowWithCapability), and the files uploaded to the
// storage, under the same folder as the pictures. Every file is served in
// byte ranges, as players seek: a "Range: bytes=a-b", "a-" or "-n" gets 206
// with its "Content-Range", a range past the end 416, and anything else the
// whole file. A file is sent from disk as the client takes it, never held
// whole; pictures still to be drawn or scaled are made on the service's
// workers (ServicePictures, ResizedUploads), never on its thread, and kept
// within one cap in bytes (KeptPictures).
class MediaEndpoints {
public:
    // Where the pictures are: the service's base address plus this is the
    // app's image base address.
    static inline const QString kPicturesFolder = QStringLiteral("/pictures");
    // Where the lessons' recordings and videos are.
    static inline const QString kMediaFolder = QStringLiteral("/media");
    // The most one ranged answer holds; a longer range is answered in part
    // (its Content-Range says which), and the player asks for the rest.
    static constexpr qint64 kMaxRangeBytes = 4 * 1024 * 1024;

    // The store that knows the pictures and media; null when it cannot be
    // opened.
    using StoreSource = std::function<ServiceStore*()>;

    // Routes both folders on the service. `mediaFolder` is the folder of
    // the media files.
    static void install(LocalService& service, StoreSource store, QString mediaFolder);

private:
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;

    MediaEndpoints(StoreSource store, QString mediaFolder)
        : store_(std::move(store)), mediaFolder_(std::move(mediaFolder)) {}

    Answer picture(const Request& request) const;
    Answer media(const Request& request) const;
    // A file uploaded to the storage: a picture (resized for a width asked
    // for, once per width) or a video (as a download with "attname").
    static Answer uploaded(const Request& request, ServiceStore& store, const UploadStore::Upload& upload);

    StoreSource store_;
    QString mediaFolder_;
};

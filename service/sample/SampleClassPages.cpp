/*
 * Writes the class-page sample through one Writer that keeps the result of the first failed
 * statement. Once a statement fails, every later run is skipped, and seedSampleClassPages returns
 * false. Each picture row is written before the row that names it, and is keyed by a UUID derived
 * from a fixed name, so the same name always gives the same key. Plan 31 gets classes 401 to 412,
 * its guide 931 and the items of each class page. Plan 32 with class 413, and class 414 outside
 * any plan, follow. Voices and videos are referred to by /media/ paths whose file names match the
 * media rows seedSampleLessons writes.
 */
#include "service/sample/SampleClassPages.h"

#include "service/accounts/AccountEndpoints.h"
#include "service/ServiceDays.h"
#include "service/store/SqlConnection.h"

#include <QDate>
#include <QUuid>

#include <array>

namespace {

// The twelve classes take ids 401 to 412 (kFirstClassId plus c for c from 0 to 11). The special
// classes below are picked from that range by id: 404 is rank 4, an image-and-text class, and 405
// is rank 5, a video class.
constexpr quint64 kPlanId = 31;
constexpr quint64 kPlanGuideId = 931;
constexpr quint64 kFirstClassId = 401;
constexpr int kClassCount = 12;
// The second plan, its guide and its class, and the plan-less class, take the ids right after the
// twelve classes, so no id collides with them.
constexpr quint64 kEmptyGuidePlanId = 32;
constexpr quint64 kEmptyGuideId = 932;
constexpr quint64 kEmptyGuidePlanClassId = 413;
constexpr quint64 kLoneClassId = 414;
constexpr quint64 kLongBodyClassId = 404;
constexpr quint64 kMaterialsOnlyClassId = 405;
// Class 404's body holds fifty items in groups of five, one group per action card; the nine finish
// records all go to class 401.
constexpr int kLongBodyItems = 50;
constexpr int kRecordCount = 9;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The path an item's content or a class's resource_url holds; the names used here match rows of
// the media table.
QString media(const char* name) {
    return QStringLiteral("/media/") + QString::fromLatin1(name);
}

// A picture key that stays the same for the same name.
QString pictureKey(const QString& name) {
    // The namespace is not the one SampleFamily.cpp uses, so a name used in both files gives two
    // different keys. Within this file, the same name always yields the same key, as a version-5
    // UUID is a hash of namespace and name.
    static const QUuid kNamespace = QUuid::fromString(QStringLiteral("{0d6f2c1e-8a4b-4f3e-9b2d-7c5a1e3f9d20}"));
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}

// Collects the statements of one seed. ok_ starts true and turns false at the first failed
// statement; from then on run no longer touches the store, and the caller's transaction decides
// what is kept.
class Writer {
public:
    explicit Writer(sql::Connection& sql) : sql_(sql) {}

    void run(const char* statement, const QVariantList& values) {
        // The && short-circuits: once ok_ is false, sql_.run is never called again.
        ok_ = ok_ && sql_.run(QString::fromUtf8(statement), values);
    }
    QString picture(const QString& name, int width, int height, const char* motif, int hue) {
        const QString key = pictureKey(name);
        // The hue is stored modulo 360, so callers may pass any growing product of an id without
        // range checks.
        run("INSERT INTO pictures (uuid, width, height, hue, motif) VALUES (?, ?, ?, ?, ?)",
            {key, width, height, hue % 360, QString::fromLatin1(motif)});
        return key;
    }
    // Arguments left out stay default-constructed QVariants. Width, height, seconds, resource name
    // and cover sit at fixed positions, which is why callers pass {} placeholders before the one
    // they set.
    void item(const char* owner, quint64 ownerId, const char* section, int position, const char* type,
              const QVariant& content, const QVariant& hyperlink = {}, const QVariant& width = {},
              const QVariant& height = {}, const QVariant& seconds = {}, const QVariant& resourceName = {},
              const QVariant& cover = {}) {
        run("INSERT INTO content_items (owner, owner_id, section, position, content_type, content, hyperlink,"
            " pic_width, pic_height, duration, resource_name, cover) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {QString::fromLatin1(owner), ownerId, QString::fromLatin1(section), position, QString::fromLatin1(type),
             content, hyperlink, width, height, seconds, resourceName, cover});
    }
    void series(quint64 id, const char* name, int position) {
        const QString key = QStringLiteral("series-%1").arg(id);
        // For series 31 the hue is 31 × 23 = 713, stored as 353 after the modulo in picture.
        const int hue = int(id) * 23;
        // The three picture calls sit inside a braced value list, which is evaluated left to
        // right. So the cover, banner and card rows are inserted, in that order, before the series
        // row that names them.
        run("INSERT INTO series (id, name, expert, picture_uuid, list_picture_uuid, share_picture_uuid, recommended,"
            " position) VALUES (?, ?, ?, ?, ?, ?, 0, ?)",
            {id, text(name), text("亲子教育专家 许老师"), picture(key + "-cover", 750, 420, "cover", hue),
             picture(key + "-banner", 690, 260, "banner", hue), picture(key + "-card", 400, 400, "card", hue),
             position});
    }
    // A class; a video class has its recording and cover.
    void lesson(quint64 id, QVariant seriesId, int rank, const QString& name, int minutes, const char* video,
                int learnt) {
        // Class pictures are named after the class id, so each class gets its own cover, banner
        // and card. For class 401 the hue is 401 × 17 = 6817, stored as 337.
        const QString key = QStringLiteral("class-%1").arg(id);
        const int hue = int(id) * 17;
        // The cover row is written for every class: it always becomes picture_uuid, and only a
        // video class also gets it as cover_uuid.
        const QString cover = picture(key + "-cover", 750, 420, "cover", hue);
        // A null value typed as a string, bound wherever rank, course title, recording or cover do
        // not apply.
        const QVariant none(QMetaType::fromType<QString>());
        // A rank of 0, as for class 414, leaves both rank and its 第N课 title null. A video class
        // gets its own id as video_id and its media path; any other class gets 0 and null.
        run("INSERT INTO classes (id, suite_id, rank, course_pre, name, duration, video_id, resource_url, cover_uuid,"
            " picture_uuid, list_picture_uuid, share_picture_uuid, studied_num)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, seriesId, rank > 0 ? QVariant(rank) : none,
             rank > 0 ? QVariant(QStringLiteral("第%1课").arg(rank)) : none, name, minutes, video ? int(id) : 0,
             video ? QVariant(media(video)) : none, video ? QVariant(cover) : none, cover,
             picture(key + "-banner", 690, 260, "banner", hue), picture(key + "-card", 400, 400, "card", hue), learnt});
    }
    bool ok() const { return ok_; }

private:
    sql::Connection& sql_;
    bool ok_ = true;
};

} // namespace

bool seedSampleClassPages(sql::Connection& sql) {
    using Accounts = AccountEndpoints;
    Writer write(sql);
    // Four shared pictures are written once and their keys reused by many items: wide and small in
    // the bodies, clipCover as the cover of every inline video, and expert as the portrait in the
    // expert sections.
    const QString wide = write.picture(QStringLiteral("pages-wide"), 750, 500, "photo", 40);
    const QString small = write.picture(QStringLiteral("pages-small"), 200, 100, "photo", 80);
    const QString clipCover = write.picture(QStringLiteral("pages-clip-cover"), 640, 360, "cover", 120);
    const QString expert = write.picture(QStringLiteral("pages-expert"), 256, 256, "avatar", 160);
    // Text items with a hyperlink point into the app with this prefix, for example
    // course_detail?id=401&sid=31 on the guide's last item.
    const QString app = QStringLiteral("kylum://");

    // The twelve-class plan and its guide.
    write.series(kPlanId, "十二节亲子课", 31);
    write.run("INSERT INTO guides (id, suite_id, name) VALUES (?, ?, ?)",
              {kPlanGuideId, kPlanId, text("十二节亲子课 · 导读")});
    const char* guide = "guide_course_detail";
    // The guide's items take positions 0 to 6. Voice and video items carry their length in seconds
    // and a title, and videos also carry a cover picture.
    write.item("guide", kPlanGuideId, guide, 0, "text", text("十二节课，视频课和图文课交替，每天一节。"));
    write.item("guide", kPlanGuideId, guide, 1, "voice", media("voice-guide.m4a"), {}, {}, {}, 8, text("许老师的开场"));
    write.item("guide", kPlanGuideId, guide, 2, "voice", media("voice-tip.m4a"), {}, {}, {}, 5, text("怎么用这套课"));
    write.item("guide", kPlanGuideId, guide, 3, "image", wide, {}, 750, 500);
    write.item("guide", kPlanGuideId, guide, 4, "video", media("clip-play.mp4"), {}, {}, {}, 3, text("课程预告"),
               clipCover);
    write.item("guide", kPlanGuideId, guide, 5, "video", media("video-jump.mp4"), {}, {}, {}, 3, text("第一课抢先看"),
               clipCover);
    write.item("guide", kPlanGuideId, guide, 6, "text", text("从第一课开始"),
               app + QStringLiteral("course_detail?id=%1&sid=%2").arg(kFirstClassId).arg(kPlanId));

    const std::array<const char*, kClassCount> names = {"一起搭积木", "亲子共读",     "拍手歌谣",   "五十张动作卡",
                                                        "小小手工",   "厨房里的颜色", "踩影子",     "拼图时间",
                                                        "给娃娃洗澡", "听声音猜动物", "纸箱小火车", "晚安故事"};
    // Minutes run from 10 to 21 and learnt counts from 12 to 45. For example, c = 3 gives class
    // 404: rank 4, 13 minutes, learnt 21, and no recording, since 3 is odd.
    for (int c = 0; c < kClassCount; ++c) {
        const quint64 id = kFirstClassId + c;
        // Odd ranks are video classes, even ranks image-and-text classes;
        // the fourth has the long body, the fifth only materials.
        const bool video = c % 2 == 0;
        write.lesson(id, kPlanId, c + 1, text(names[size_t(c)]), 10 + c, video ? "video-warmup.mp4" : nullptr,
                     12 + c * 3);
    }
    // The learners' pictures of the first six classes; the other six were
    // learnt by parents without a picture.
    for (int c = 0; c < 6; ++c) {
        // The count stops at both 3 and c % 4, so classes 401 to 406 get one, two, three, three,
        // one and two faces. Each face is its own avatar row with a hue spread by c and p.
        for (int p = 0; p < 3 && p <= c % 4; ++p) {
            write.run("INSERT INTO class_learners (class_id, position, picture_uuid) VALUES (?, ?, ?)",
                      {kFirstClassId + c, p,
                       write.picture(QStringLiteral("pages-learner-%1-%2").arg(c).arg(p), 256, 256, "avatar",
                                     30 + c * 40 + p * 90)});
        }
    }
    // The video classes' introductions: every section, and photos.
    for (int c = 0; c < kClassCount; c += 2) {
        const quint64 id = kFirstClassId + c;
        // Class 405, though a video class, gets only the materials written after this loop.
        if (id == kMaterialsOnlyClassId) {
            continue;
        }
        write.item("class", id, "single_expert", 0, "text", text("许老师，十五年亲子教育经验。"));
        write.item("class", id, "single_expert", 1, "voice", media("voice-tip.m4a"), {}, {}, {}, 5, text("专家寄语"));
        write.item("class", id, "single_expert", 2, "image", expert, {}, 256, 256);
        write.item("class", id, "single_tool", 0, "text", text("一块软垫，几块积木。"));
        write.item("class", id, "single_tool", 1, "text", text("一个安静的角落，二十分钟的时间。"));
        write.item("class", id, "single_target", 0, "text", text("练习小手的抓握和专注。"));
        write.item("class", id, "single_key", 0, "text", text("让宝宝自己动手，爸爸妈妈在旁边鼓励。"));
        // Each video class gets three album photos at positions 0 to 2. The second has a long
        // caption; the others read 步骤 1 and 步骤 3.
        for (int p = 0; p < 3; ++p) {
            write.run(
                "INSERT INTO photo_albums (class_id, position, photo_uuid, photo_desc) VALUES (?, ?, ?, ?)",
                {id, p,
                 write.picture(QStringLiteral("class-%1-detail-%2").arg(id).arg(p), 640, 480, "photo", c * 20 + p * 40),
                 p == 1 ? text("第二步：把积木一块一块搭高，搭到宝宝够得着的地方")
                        : QStringLiteral("步骤 %1").arg(p + 1)});
        }
    }
    // The only content of class 405: three single_tool items, and no expert, target, key or album.
    write.item("class", kMaterialsOnlyClassId, "single_tool", 0, "text", text("一张大白纸。"));
    write.item("class", kMaterialsOnlyClassId, "single_tool", 1, "text", text("几支蜡笔，颜色越多越好。"));
    write.item("class", kMaterialsOnlyClassId, "single_tool", 2, "text", text("一块湿毛巾，画完擦擦小手。"));
    // The image-and-text classes' bodies: voices and inline videos.
    const char* body = "single_detail";
    for (int c = 1; c < kClassCount; c += 2) {
        const quint64 id = kFirstClassId + c;
        // Class 404's body is written by the loop below instead of this one.
        if (id == kLongBodyClassId || id == kMaterialsOnlyClassId) {
            continue;
        }
        write.item("class", id, body, 0, "text", text("先听许老师讲一讲，再和宝宝一起试试。"));
        write.item("class", id, body, 1, "voice", media("voice-guide.m4a"), {}, {}, {}, 8, text("玩法讲解"));
        write.item("class", id, body, 2, "voice", media("voice-tip.m4a"), {}, {}, {}, 5, text("小提示"));
        write.item("class", id, body, 3, "video", media("clip-play.mp4"), {}, {}, {}, 3, text("示范一"), clipCover);
        write.item("class", id, body, 4, "video", media("video-jump.mp4"), {}, {}, {}, 3, text("示范二"), clipCover);
        write.item("class", id, body, 5, "image", wide, {}, 750, 500);
        write.item("class", id, body, 6, "text", text("更多玩法"),
                   app + QStringLiteral("course_series?id=%1").arg(kPlanId));
    }
    for (int i = 0; i < kLongBodyItems; ++i) {
        // i % 5 picks the kind of item and i / 5 + 1 the card number. Items 0 to 4 belong to card
        // 1, and item 47 (47 % 5 = 2) is the voice of card 10.
        switch (i % 5) {
        case 0:
            write.item("class", kLongBodyClassId, body, i, "text",
                       QStringLiteral("动作卡 %1：跟着卡片做一个动作。").arg(i / 5 + 1));
            break;
        case 1:
            write.item("class", kLongBodyClassId, body, i, "image", wide, {}, 750, 500);
            break;
        case 2:
            write.item("class", kLongBodyClassId, body, i, "voice", media("voice-tip.m4a"), {}, {}, {}, 5,
                       QStringLiteral("卡片 %1 的口令").arg(i / 5 + 1));
            break;
        case 3:
            write.item("class", kLongBodyClassId, body, i, "image", small, {}, 200, 100);
            break;
        default:
            write.item("class", kLongBodyClassId, body, i, "video", media("clip-play.mp4"), {}, {}, {}, 3,
                       QStringLiteral("卡片 %1 示范").arg(i / 5 + 1), clipCover);
            break;
        }
    }
    // Nine records of the first class, by both parents, newest last written.
    const qint64 firstDay = service_days::startOf(QDate(2025, 9, 1));
    // Record r falls 3 × r days after the first day, finishes an hour into that day and took 10 +
    // 2r minutes. For example, r = 8 lands 24 days later with 26 minutes. r = 0, 3 and 6 are the
    // father's, the other six the mother's, and task_id stays NULL because no task stands behind
    // them.
    for (int r = 0; r < kRecordCount; ++r) {
        write.run("INSERT INTO finish_records (task_id, class_id, suite_id, user_id, schedule_day, consumed_minutes,"
                  " finished_at) VALUES (NULL, ?, ?, ?, ?, ?, ?)",
                  {kFirstClassId, kPlanId, r % 3 == 0 ? Accounts::kFatherId : Accounts::kMotherId,
                   firstDay + qint64(r) * 3 * 86400, 10 + r * 2, double(firstDay + qint64(r) * 3 * 86400 + 3600)});
    }

    // A plan whose guide has nothing in it yet.
    write.series(kEmptyGuidePlanId, "空白导读示范", 32);
    // Guide 932 is written with no content items at all.
    write.run("INSERT INTO guides (id, suite_id, name) VALUES (?, ?, ?)",
              {kEmptyGuideId, kEmptyGuidePlanId, text("空白导读示范 · 导读")});
    // Class 413 is rank 1 and an image-and-text class, with one body item, no learners and a
    // learnt count of 0.
    write.lesson(kEmptyGuidePlanClassId, kEmptyGuidePlanId, 1, text("画一幅全家福"), 15, nullptr, 0);
    write.item("class", kEmptyGuidePlanClassId, body, 0, "text", text("一家人一起画，每人画一个。"));

    // A video class outside any plan.
    write.lesson(kLoneClassId, QVariant(QMetaType::fromType<QString>()), 0, text("单独的一课：吹泡泡"), 10,
                 "video-jump.mp4", 0);
    // Class 414 was written with a null series and rank 0, so its rank and title stay null. As a
    // video class it has a recording and a cover, and its page holds only this target item.
    write.item("class", kLoneClassId, "single_target", 0, "text", text("练习呼吸，追着泡泡跑一跑。"));
    // False when any statement failed; every statement after that one was never run.
    return write.ok();
}

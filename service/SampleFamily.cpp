#include "service/SampleFamily.h"

#include "service/AccountEndpoints.h"
#include "service/ServiceDays.h"
#include "service/SqlStatements.h"

#include <QUuid>

#include <array>

namespace {

constexpr quint64 kFamilyId = 1;
constexpr int kClassesPerSeries = 4;
constexpr quint64 kFirstClassId = 101;
constexpr quint64 kFirstGuideId = 901;
constexpr int kDaysPlanned = 21; // last week, this week, next week

struct SeriesSample {
    const char* name;
    const char* expert;
    const char* role; // nullptr: either parent
    std::array<const char*, 2> tags;
    std::array<const char*, 2> summary;
    std::array<const char*, kClassesPerSeries> classes;
    int minutes;
};

// Ten plans by the service's experts, each of four classes.
const std::array<SeriesSample, 10> kSeries = {{
    {"亲子共读入门", "阅读推广人 周老师", nullptr, {"阅读", "语言"},
     {"每天十分钟，和宝宝一起翻开第一本书。", "从看图说话到跟读，让书成为亲子时光的一部分。"},
     {"挑一本适合宝宝的书", "指着图画慢慢讲", "让宝宝来翻页", "睡前的一个故事"}, 10},
    {"宝宝大运动游戏", "儿童康复师 李医生", nullptr, {"运动", "体能"},
     {"爬、走、跳，在游戏里练出好体能。", "家里的沙发和枕头就是最好的器材。"},
     {"枕头山探险", "追泡泡", "小小障碍赛", "亲子瑜伽"}, 15},
    {"精细动作小练习", "早教老师 陈老师", "female", {"精细动作", "专注力"},
     {"小手越灵巧，大脑越聪明。", "用家里常见的物品做小练习。"},
     {"捏豆豆", "撕纸条", "套圈圈", "玩面团"}, 12},
    {"语言启蒙对话", "语言治疗师 王老师", nullptr, {"语言", "沟通"},
     {"多说、多听、多回应，是最好的语言启蒙。", "把日常小事变成对话的机会。"},
     {"给物品起名字", "模仿声音", "一问一答", "唱一首儿歌"}, 10},
    {"情绪认知与安抚", "儿童心理咨询师 赵老师", "female", {"情绪", "安全感"},
     {"帮宝宝认识开心、难过和生气。", "温和而坚定地陪伴情绪。"},
     {"表情小镜子", "情绪绘本时间", "抱一抱的力量", "深呼吸游戏"}, 10},
    {"睡前仪式养成", "育儿顾问 孙老师", nullptr, {"睡眠", "习惯"},
     {"固定的睡前流程让宝宝安心入睡。", "洗澡、故事、晚安，一步一步来。"},
     {"温水澡时间", "关灯前的悄悄话", "晚安小歌", "安抚玩偶"}, 15},
    {"户外自然探索", "自然教育导师 吴老师", "male", {"户外", "观察"},
     {"走出家门，和宝宝一起认识世界。", "一片树叶、一只蚂蚁都是好老师。"},
     {"捡树叶", "看蚂蚁搬家", "听鸟叫", "踩水坑"}, 20},
    {"音乐律动时光", "音乐老师 郑老师", nullptr, {"音乐", "节奏"},
     {"跟着节奏拍拍手、跺跺脚。", "音乐让身体和心情一起动起来。"},
     {"拍手歌", "锅碗瓢盆乐队", "跟着音乐停一停", "摇篮曲"}, 10},
    {"爸爸陪玩计划", "家庭教育专家 钱老师", "male", {"爸爸", "亲子游戏"},
     {"爸爸的陪伴，给宝宝不一样的力量。", "每天一个爸爸专属的小游戏。"},
     {"举高高", "骑大马", "搭积木城堡", "枕头大战"}, 15},
    {"妈妈的亲密时光", "母婴护理师 冯老师", "female", {"妈妈", "抚触"},
     {"抚触和拥抱，是妈妈给宝宝最好的礼物。", "放慢节奏，享受亲密的时光。"},
     {"宝宝抚触操", "哼一首歌", "脸贴脸说说话", "一起看窗外"}, 10},
}};

// Classes outside any plan, collected on their own.
struct SingleSample {
    const char* name;
    int minutes;
};
const std::array<SingleSample, 2> kSingles = {{{"认识颜色", 10}, {"数一数台阶", 8}}};

// A picture key that stays the same for the same name.
QString pictureKey(const QString& name) {
    static const QUuid kNamespace = QUuid::fromString(QStringLiteral("{6b1e5a8c-3f2d-4c7b-9e0a-1d2c3b4a5f60}"));
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}

class Seeder {
public:
    explicit Seeder(const QSqlDatabase& database) : statements_(database) {}

    bool run(const char* statement, const QVariantList& values) {
        ok_ = ok_ && statements_.run(QString::fromUtf8(statement), values);
        return ok_;
    }

    // A picture row; its file is drawn when first asked for.
    QString picture(const QString& name, int width, int height, const char* motif, int hue) {
        const QString key = pictureKey(name);
        run("INSERT INTO pictures (uuid, width, height, hue, motif) VALUES (?, ?, ?, ?, ?)",
            {key, width, height, hue % 360, QString::fromLatin1(motif)});
        return key;
    }
    // A parent's portrait, under the key the accounts already give it.
    bool avatar(const QString& key, int side, int hue) {
        return run("INSERT INTO pictures (uuid, width, height, hue, motif) VALUES (?, ?, ?, ?, 'avatar')",
                   {key, side, side, hue});
    }

    void textItem(const char* owner, quint64 ownerId, const char* section, int position, const QString& text) {
        run("INSERT INTO content_items (owner, owner_id, section, position, content_type, content)"
            " VALUES (?, ?, ?, ?, 'text', ?)",
            {QString::fromLatin1(owner), ownerId, QString::fromLatin1(section), position, text});
    }
    void imageItem(const char* owner, quint64 ownerId, const char* section, int position, const QString& key,
                   int width, int height) {
        run("INSERT INTO content_items (owner, owner_id, section, position, content_type, content, pic_width,"
            " pic_height) VALUES (?, ?, ?, ?, 'image', ?, ?, ?)",
            {QString::fromLatin1(owner), ownerId, QString::fromLatin1(section), position, key, width, height});
    }

    bool ok() const { return ok_; }

private:
    sql::Statements statements_;
    bool ok_ = true;
};

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QVariant roleOf(const char* role) {
    return role ? QVariant(QString::fromLatin1(role)) : QVariant(QMetaType::fromType<QString>());
}

struct PlannedClass {
    quint64 id;
    quint64 suiteId;
    int minutes;
};

} // namespace

bool seedSampleFamily(const QSqlDatabase& database, double now) {
    using Accounts = AccountEndpoints;
    Seeder seed(database);
    constexpr int kPortrait = 256;
    constexpr int kCoverWidth = 750;
    constexpr int kCoverHeight = 420;
    constexpr int kBannerWidth = 690;
    constexpr int kBannerHeight = 260;
    constexpr int kCardSide = 400;
    constexpr int kPhotoWidth = 640;
    constexpr int kPhotoHeight = 480;

    // The family: the sample accounts' mother and father, and their boy.
    const qint64 babyBirthday = service_days::startOf(QDate(2025, 3, 18));
    seed.run("INSERT INTO families (id, baby_status, baby_gender, baby_birthday) VALUES (?, ?, ?, ?)",
             {kFamilyId, text("has_children"), text("male"), babyBirthday});
    seed.run("INSERT INTO members (user_id, family_id, role) VALUES (?, ?, 'mother')", {Accounts::kMotherId, kFamilyId});
    seed.run("INSERT INTO members (user_id, family_id, role) VALUES (?, ?, 'father')", {Accounts::kFatherId, kFamilyId});
    seed.avatar(Accounts::kMotherAvatar, kPortrait, 340);
    seed.avatar(Accounts::kFatherAvatar, kPortrait, 210);

    // The plans, their guides and classes.
    std::vector<PlannedClass> planned;
    for (int s = 0; s < static_cast<int>(kSeries.size()); ++s) {
        const SeriesSample& sample = kSeries[s];
        const quint64 seriesId = s + 1;
        const int hue = s * 36;
        const QString name = QStringLiteral("series-%1").arg(seriesId);
        seed.run("INSERT INTO series (id, name, expert, player_role, picture_uuid, list_picture_uuid,"
                 " share_picture_uuid, recommended, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {seriesId, text(sample.name), text(sample.expert), roleOf(sample.role),
                  seed.picture(name + "-cover", kCoverWidth, kCoverHeight, "cover", hue),
                  seed.picture(name + "-banner", kBannerWidth, kBannerHeight, "banner", hue),
                  seed.picture(name + "-card", kCardSide, kCardSide, "card", hue), s < 4 ? 1 : 0, s});
        for (int t = 0; t < static_cast<int>(sample.tags.size()); ++t) {
            seed.run("INSERT INTO series_tags (series_id, position, display_value) VALUES (?, ?, ?)",
                     {seriesId, t, text(sample.tags[t])});
        }
        for (int p = 0; p < static_cast<int>(sample.summary.size()); ++p) {
            seed.textItem("series", seriesId, "suite_brief", p, text(sample.summary[p]));
        }
        const quint64 guideId = kFirstGuideId + s;
        seed.run("INSERT INTO guides (id, suite_id, name) VALUES (?, ?, ?)",
                 {guideId, seriesId, QStringLiteral("%1 · 导读").arg(text(sample.name))});
        seed.textItem("guide", guideId, "guide_course_detail", 0,
                      QStringLiteral("%1：%2").arg(text(sample.expert), text(sample.summary[0])));
        seed.imageItem("guide", guideId, "guide_course_detail", 1,
                       seed.picture(name + "-guide", kPhotoWidth, kPhotoHeight, "photo", hue + 12), kPhotoWidth,
                       kPhotoHeight);
        for (int c = 0; c < kClassesPerSeries; ++c) {
            const quint64 classId = kFirstClassId + s * kClassesPerSeries + c;
            const int minutes = sample.minutes + c * 5;
            const QString className = QStringLiteral("class-%1").arg(classId);
            seed.run("INSERT INTO classes (id, suite_id, rank, course_pre, name, duration, player_role,"
                     " picture_uuid, list_picture_uuid, share_picture_uuid, studied_num)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {classId, seriesId, c + 1, QStringLiteral("第%1课").arg(c + 1), text(sample.classes[c]), minutes,
                      roleOf(sample.role),
                      seed.picture(className + "-cover", kCoverWidth, kCoverHeight, "cover", hue + c * 8),
                      seed.picture(className + "-banner", kBannerWidth, kBannerHeight, "banner", hue + c * 8),
                      seed.picture(className + "-card", kCardSide, kCardSide, "card", hue + c * 8),
                      120 + s * 37 + c * 11});
            seed.textItem("class", classId, "single_detail", 0,
                          QStringLiteral("%1：和宝宝一起玩%2分钟。").arg(text(sample.classes[c])).arg(minutes));
            seed.imageItem("class", classId, "single_detail", 1,
                           seed.picture(className + "-photo", kPhotoWidth, kPhotoHeight, "photo", hue + c * 8 + 20),
                           kPhotoWidth, kPhotoHeight);
            seed.textItem("class", classId, "single_detail", 2, text(sample.summary[1]));
            planned.push_back({classId, seriesId, minutes});
        }
    }
    const quint64 firstSingleId = kFirstClassId + kSeries.size() * kClassesPerSeries;
    for (int i = 0; i < static_cast<int>(kSingles.size()); ++i) {
        const quint64 classId = firstSingleId + i;
        const QString className = QStringLiteral("class-%1").arg(classId);
        seed.run("INSERT INTO classes (id, suite_id, rank, name, duration, picture_uuid, list_picture_uuid,"
                 " share_picture_uuid, studied_num) VALUES (?, NULL, NULL, ?, ?, ?, ?, ?, ?)",
                 {classId, text(kSingles[i].name), kSingles[i].minutes,
                  seed.picture(className + "-cover", kCoverWidth, kCoverHeight, "cover", 300 + i * 20),
                  seed.picture(className + "-banner", kBannerWidth, kBannerHeight, "banner", 300 + i * 20),
                  seed.picture(className + "-card", kCardSide, kCardSide, "card", 300 + i * 20), 64 + i * 9});
        seed.textItem("class", classId, "single_detail", 0, text(kSingles[i].name));
    }

    // Collected plans and classes, the newest first by time.
    struct Collected {
        quint64 userId;
        quint64 courseId;
        quint64 suiteId;
    };
    const std::array<Collected, 9> collected = {{
        {Accounts::kMotherId, 1, 0},
        {Accounts::kMotherId, kFirstClassId + 5, 2},
        {Accounts::kMotherId, 3, 0},
        {Accounts::kMotherId, firstSingleId, 0},
        {Accounts::kMotherId, 5, 0},
        {Accounts::kMotherId, kFirstClassId + 14, 4},
        {Accounts::kFatherId, 9, 0},
        {Accounts::kFatherId, 7, 0},
        {Accounts::kFatherId, firstSingleId + 1, 0},
    }};
    for (int i = 0; i < static_cast<int>(collected.size()); ++i) {
        constexpr double kHour = 3600;
        seed.run("INSERT INTO collections (user_id, course_id, suite_id, collected_at) VALUES (?, ?, ?, ?)",
                 {collected[i].userId, collected[i].courseId, collected[i].suiteId, now - (i + 1) * kHour});
    }

    // Three weeks of tasks: days before today mostly done, today's first
    // task done, the rest to come. Every third day is left free.
    const qint64 today = service_days::dayStart(now);
    const QDate firstDate = service_days::dateOf(double(service_days::weekStart(now))).addDays(-7);
    int next = 0;
    for (int d = 0; d < kDaysPlanned; ++d) {
        const qint64 day = service_days::startOf(firstDate.addDays(d));
        if (d % 3 == 2) {
            continue;
        }
        const int count = d % 2 + 1;
        for (int k = 0; k < count; ++k, ++next) {
            const PlannedClass& planned_class = planned[(next * 7) % planned.size()];
            const quint64 by = (d + k) % 2 == 0 ? Accounts::kMotherId : Accounts::kFatherId;
            const quint64 to = (d + k * 3) % 4 < 2 ? Accounts::kMotherId : Accounts::kFatherId;
            const bool finished = (day < today && (d + k) % 5 != 3) || (day == today && k == 0);
            seed.run("INSERT INTO tasks (family_id, class_id, suite_id, schedule_day, assigned_by, assigned_to,"
                     " status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     {kFamilyId, planned_class.id, planned_class.suiteId, day, by, to,
                      finished ? text("finished") : text("pending"), now});
            if (finished) {
                seed.run("INSERT INTO finish_records (task_id, class_id, suite_id, user_id, schedule_day,"
                         " consumed_minutes, text_log, finished_at) VALUES (last_insert_rowid(), ?, ?, ?, ?, ?, ?, ?)",
                         {planned_class.id, planned_class.suiteId, to, day, planned_class.minutes + (d % 3) * 5,
                          text("宝宝今天很开心"), double(day + 20 * 3600)});
            }
        }
    }

    // Messages from the service.
    seed.run("INSERT INTO messages (user_id, body, sent_at, read) VALUES (?, ?, ?, 0)",
             {Accounts::kMotherId, text("爸爸完成了今天的陪伴任务"), now - 600});
    seed.run("INSERT INTO messages (user_id, body, sent_at, read) VALUES (?, ?, ?, 0)",
             {Accounts::kMotherId, text("新的专家计划已上线"), now - 7200});
    seed.run("INSERT INTO messages (user_id, body, sent_at, read) VALUES (?, ?, ?, 1)",
             {Accounts::kMotherId, text("欢迎来到亲子陪伴计划"), now - 86400});
    seed.run("INSERT INTO messages (user_id, body, sent_at, read) VALUES (?, ?, ?, 0)",
             {Accounts::kFatherId, text("妈妈给你分配了一个任务"), now - 1800});
    return seed.ok();
}

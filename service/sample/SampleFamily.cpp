/*
 * Writes the sample data the service starts from. seedSampleAccounts writes three accounts.
 * seedSampleFamily writes the parents' family with ten plans, two plan-less classes, collections,
 * three weeks of tasks with records, and messages. seedSampleLessons writes media rows, a lesson
 * plan mixing every kind of item, five further plans and learner faces. The two plan seeds write
 * through a Seeder that runs nothing after the first failure and reports it from ok(). Pictures
 * are rows of size, hue and motif keyed by a UUID from a fixed name.
 */
#include "service/sample/SampleFamily.h"

#include "service/accounts/AccountEndpoints.h"
#include "service/ServiceDays.h"
#include "service/store/SqlConnection.h"

#include <QUuid>

#include <array>

namespace {

// The one family both sample parents join; every task below is written under it.
constexpr quint64 kFamilyId = 1;
constexpr int kClassesPerSeries = 4;
// Plan s's class c gets id 101 + 4s + c, so the ten plans fill 101 to 140 and the plan-less
// classes follow at 141.
constexpr quint64 kFirstClassId = 101;
// Guides take ids 901 to 910, one per plan, in plan order.
constexpr quint64 kFirstGuideId = 901;
constexpr int kDaysPlanned = 21; // last week, this week, next week

// One plan's fixed text. Its role goes both to the plan row and to every class of it. minutes is
// the first class's length, and each later class adds five.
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
    {"亲子共读入门",
     "阅读推广人 周老师",
     nullptr,
     {"阅读", "语言"},
     {"每天十分钟，和宝宝一起翻开第一本书。", "从看图说话到跟读，让书成为亲子时光的一部分。"},
     {"挑一本适合宝宝的书", "指着图画慢慢讲", "让宝宝来翻页", "睡前的一个故事"},
     10},
    {"宝宝大运动游戏",
     "儿童康复师 李医生",
     nullptr,
     {"运动", "体能"},
     {"爬、走、跳，在游戏里练出好体能。", "家里的沙发和枕头就是最好的器材。"},
     {"枕头山探险", "追泡泡", "小小障碍赛", "亲子瑜伽"},
     15},
    {"精细动作小练习",
     "早教老师 陈老师",
     "female",
     {"精细动作", "专注力"},
     {"小手越灵巧，大脑越聪明。", "用家里常见的物品做小练习。"},
     {"捏豆豆", "撕纸条", "套圈圈", "玩面团"},
     12},
    {"语言启蒙对话",
     "语言治疗师 王老师",
     nullptr,
     {"语言", "沟通"},
     {"多说、多听、多回应，是最好的语言启蒙。", "把日常小事变成对话的机会。"},
     {"给物品起名字", "模仿声音", "一问一答", "唱一首儿歌"},
     10},
    {"情绪认知与安抚",
     "儿童心理咨询师 赵老师",
     "female",
     {"情绪", "安全感"},
     {"帮宝宝认识开心、难过和生气。", "温和而坚定地陪伴情绪。"},
     {"表情小镜子", "情绪绘本时间", "抱一抱的力量", "深呼吸游戏"},
     10},
    {"睡前仪式养成",
     "育儿顾问 孙老师",
     nullptr,
     {"睡眠", "习惯"},
     {"固定的睡前流程让宝宝安心入睡。", "洗澡、故事、晚安，一步一步来。"},
     {"温水澡时间", "关灯前的悄悄话", "晚安小歌", "安抚玩偶"},
     15},
    {"户外自然探索",
     "自然教育导师 吴老师",
     "male",
     {"户外", "观察"},
     {"走出家门，和宝宝一起认识世界。", "一片树叶、一只蚂蚁都是好老师。"},
     {"捡树叶", "看蚂蚁搬家", "听鸟叫", "踩水坑"},
     20},
    {"音乐律动时光",
     "音乐老师 郑老师",
     nullptr,
     {"音乐", "节奏"},
     {"跟着节奏拍拍手、跺跺脚。", "音乐让身体和心情一起动起来。"},
     {"拍手歌", "锅碗瓢盆乐队", "跟着音乐停一停", "摇篮曲"},
     10},
    {"爸爸陪玩计划",
     "家庭教育专家 钱老师",
     "male",
     {"爸爸", "亲子游戏"},
     {"爸爸的陪伴，给宝宝不一样的力量。", "每天一个爸爸专属的小游戏。"},
     {"举高高", "骑大马", "搭积木城堡", "枕头大战"},
     15},
    {"妈妈的亲密时光",
     "母婴护理师 冯老师",
     "female",
     {"妈妈", "抚触"},
     {"抚触和拥抱，是妈妈给宝宝最好的礼物。", "放慢节奏，享受亲密的时光。"},
     {"宝宝抚触操", "哼一首歌", "脸贴脸说说话", "一起看窗外"},
     10},
}};

// Classes outside any plan, collected on their own.
struct SingleSample {
    const char* name;
    int minutes;
};
// These become classes 141 and 142, with no plan or rank.
const std::array<SingleSample, 2> kSingles = {{{"认识颜色", 10}, {"数一数台阶", 8}}};

// A picture key that stays the same for the same name.
QString pictureKey(const QString& name) {
    // Private to this file: class-204-cover is recomputed further down and must give the very key
    // the class loop inserted. SampleClassPages.cpp uses another namespace, so shared names give
    // different keys there.
    static const QUuid kNamespace = QUuid::fromString(QStringLiteral("{6b1e5a8c-3f2d-4c7b-9e0a-1d2c3b4a5f60}"));
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}

// Collects one seed's statements. ok_ turns false at the first failure, after which no statement
// reaches the store.
class Seeder {
public:
    explicit Seeder(sql::Connection& sql) : sql_(sql) {}

    // Returns the running result rather than this statement's alone, so after a failure every call
    // returns false without running.
    bool run(const char* statement, const QVariantList& values) {
        ok_ = ok_ && sql_.run(QString::fromUtf8(statement), values);
        return ok_;
    }

    // A picture row; its file is drawn when first asked for.
    QString picture(const QString& name, int width, int height, const char* motif, int hue) {
        const QString key = pictureKey(name);
        // The hue is stored modulo 360. For example, plan 10's last class photo has 324 + 3 × 8 +
        // 20 = 368, stored as 8.
        run("INSERT INTO pictures (uuid, width, height, hue, motif) VALUES (?, ?, ?, ?, ?)",
            {key, width, height, hue % 360, QString::fromLatin1(motif)});
        return key;
    }
    // A parent's portrait, under the key the accounts already give it.
    bool avatar(const QString& key, int side, int hue) {
        // The key is the one an account row already names, so the portrait resolves for that
        // account. The motif is fixed to avatar, and the hue is stored as given, without the
        // modulo picture applies.
        return run("INSERT INTO pictures (uuid, width, height, hue, motif) VALUES (?, ?, ?, ?, 'avatar')",
                   {key, side, side, hue});
    }

    // textItem and imageItem write only the columns their kind needs; the columns left out of the
    // statement get the table's defaults.
    void textItem(const char* owner, quint64 ownerId, const char* section, int position, const QString& text) {
        run("INSERT INTO content_items (owner, owner_id, section, position, content_type, content)"
            " VALUES (?, ?, ?, ?, 'text', ?)",
            {QString::fromLatin1(owner), ownerId, QString::fromLatin1(section), position, text});
    }
    void imageItem(const char* owner, quint64 ownerId, const char* section, int position, const QString& key, int width,
                   int height) {
        run("INSERT INTO content_items (owner, owner_id, section, position, content_type, content, pic_width,"
            " pic_height) VALUES (?, ?, ?, ?, 'image', ?, ?, ?)",
            {QString::fromLatin1(owner), ownerId, QString::fromLatin1(section), position, key, width, height});
    }

    // Any item: a null value leaves its column empty.
    void item(const char* owner, quint64 ownerId, const char* section, int position, const char* type,
              const QVariant& content, const QVariant& hyperlink = {}, const QVariant& width = {},
              const QVariant& height = {}, const QVariant& seconds = {}, const QVariant& resourceName = {},
              const QVariant& cover = {}) {
        // Trailing arguments left out stay default-constructed QVariants, so a caller passes {}
        // placeholders up to the last column it sets.
        run("INSERT INTO content_items (owner, owner_id, section, position, content_type, content, hyperlink,"
            " pic_width, pic_height, duration, resource_name, cover) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {QString::fromLatin1(owner), ownerId, QString::fromLatin1(section), position, QString::fromLatin1(type),
             content, hyperlink, width, height, seconds, resourceName, cover});
    }

    bool ok() const { return ok_; }

private:
    sql::Connection& sql_;
    bool ok_ = true;
};

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A missing role becomes a null string value, so player_role is NULL for plans and classes open to
// either parent.
QVariant roleOf(const char* role) {
    return role ? QVariant(QString::fromLatin1(role)) : QVariant(QMetaType::fromType<QString>());
}

// What the task loop needs of a planned class. The 40 entries are kept in the order classes are
// written, class 101 first, and the task loop indexes into them.
struct PlannedClass {
    quint64 id;
    quint64 suiteId;
    int minutes;
};

} // namespace

bool seedSampleFamily(sql::Connection& sql, double now) {
    using Accounts = AccountEndpoints;
    Seeder seed(sql);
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
    // The family row holds the boy's status, gender and a fixed birthday. The mother and father
    // then join it as members under their account ids.
    seed.run("INSERT INTO families (id, baby_status, baby_gender, baby_birthday) VALUES (?, ?, ?, ?)",
             {kFamilyId, text("has_children"), text("male"), babyBirthday});
    seed.run("INSERT INTO members (user_id, family_id, role) VALUES (?, ?, 'mother')",
             {Accounts::kMotherId, kFamilyId});
    seed.run("INSERT INTO members (user_id, family_id, role) VALUES (?, ?, 'father')",
             {Accounts::kFatherId, kFamilyId});
    // Portrait rows for the keys the accounts carry, hue 340 for the mother and 210 for the
    // father.
    seed.avatar(Accounts::kMotherAvatar, kPortrait, 340);
    seed.avatar(Accounts::kFatherAvatar, kPortrait, 210);

    // The plans, their guides and classes.
    std::vector<PlannedClass> planned;
    // Plan s gets id s + 1 and hue s × 36, so the ten hues, 0 to 324, stay apart. Only plans 1 to
    // 4 are recommended, and the position follows s.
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
        // The two tags take positions 0 and 1; the two summary lines become the plan's suite_brief
        // items 0 and 1.
        for (int t = 0; t < static_cast<int>(sample.tags.size()); ++t) {
            seed.run("INSERT INTO series_tags (series_id, position, display_value) VALUES (?, ?, ?)",
                     {seriesId, t, text(sample.tags[t])});
        }
        for (int p = 0; p < static_cast<int>(sample.summary.size()); ++p) {
            seed.textItem("series", seriesId, "suite_brief", p, text(sample.summary[p]));
        }
        // Guide 901 + s belongs to plan s + 1.
        const quint64 guideId = kFirstGuideId + s;
        seed.run("INSERT INTO guides (id, suite_id, name) VALUES (?, ?, ?)",
                 {guideId, seriesId, QStringLiteral("%1 · 导读").arg(text(sample.name))});
        // The guide's first item joins the expert and the first summary line; its second is a
        // photo with the plan's hue shifted by 12.
        seed.textItem("guide", guideId, "guide_course_detail", 0,
                      QStringLiteral("%1：%2").arg(text(sample.expert), text(sample.summary[0])));
        seed.imageItem("guide", guideId, "guide_course_detail", 1,
                       seed.picture(name + "-guide", kPhotoWidth, kPhotoHeight, "photo", hue + 12), kPhotoWidth,
                       kPhotoHeight);
        for (int c = 0; c < kClassesPerSeries; ++c) {
            // For example, s = 1, c = 3 gives class 108 with 15 + 15 = 30 minutes and a studied
            // count of 120 + 37 + 33 = 190. Class pictures shift the plan's hue by 8 per class.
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
            // Each class page has three items: a line with its name and minutes, a photo, and the
            // plan's second summary line.
            seed.textItem("class", classId, "single_detail", 0,
                          QStringLiteral("%1：和宝宝一起玩%2分钟。").arg(text(sample.classes[c])).arg(minutes));
            seed.imageItem("class", classId, "single_detail", 1,
                           seed.picture(className + "-photo", kPhotoWidth, kPhotoHeight, "photo", hue + c * 8 + 20),
                           kPhotoWidth, kPhotoHeight);
            seed.textItem("class", classId, "single_detail", 2, text(sample.summary[1]));
            // Appended in class-id order, so planned[i] is class 101 + i.
            planned.push_back({classId, seriesId, minutes});
        }
    }
    // 101 + 10 × 4 = 141, the first id after the planned classes.
    const quint64 firstSingleId = kFirstClassId + kSeries.size() * kClassesPerSeries;
    for (int i = 0; i < static_cast<int>(kSingles.size()); ++i) {
        const quint64 classId = firstSingleId + i;
        const QString className = QStringLiteral("class-%1").arg(classId);
        // Plan-less classes leave suite and rank NULL and write no course title or player role.
        // Their hues are 300 and 320, and their studied counts 64 and 73.
        seed.run("INSERT INTO classes (id, suite_id, rank, name, duration, picture_uuid, list_picture_uuid,"
                 " share_picture_uuid, studied_num) VALUES (?, NULL, NULL, ?, ?, ?, ?, ?, ?)",
                 {classId, text(kSingles[i].name), kSingles[i].minutes,
                  seed.picture(className + "-cover", kCoverWidth, kCoverHeight, "cover", 300 + i * 20),
                  seed.picture(className + "-banner", kBannerWidth, kBannerHeight, "banner", 300 + i * 20),
                  seed.picture(className + "-card", kCardSide, kCardSide, "card", 300 + i * 20), 64 + i * 9});
        // A plan-less class's page is only its own name.
        seed.textItem("class", classId, "single_detail", 0, text(kSingles[i].name));
    }

    // Collected plans and classes, the newest first by time.
    struct Collected {
        quint64 userId;
        quint64 courseId;
        quint64 suiteId;
    };
    // Ids 1 to 9 here can only be plans, as no class id is below 101. The plan-less classes 141
    // and 142 also carry suite 0. A class inside a plan carries its plan instead: class 106 with
    // plan 2, class 115 with plan 4. The mother collects six, the father three.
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
        // Entry i is collected i + 1 hours before now, so the list runs newest first: the first
        // entry one hour back, the last nine.
        seed.run("INSERT INTO collections (user_id, course_id, suite_id, collected_at) VALUES (?, ?, ?, ?)",
                 {collected[i].userId, collected[i].courseId, collected[i].suiteId, now - (i + 1) * kHour});
    }

    // Three weeks of tasks: days before today mostly done, today's first
    // task done, the rest to come. Every third day is left free.
    const qint64 today = service_days::dayStart(now);
    // The first planned day is the start of the previous week: weekStart(now) as a date, seven
    // days back. So d 0 to 6 are last week, 7 to 13 this week and 14 to 20 next week.
    const QDate firstDate = service_days::dateOf(double(service_days::weekStart(now))).addDays(-7);
    int next = 0;
    for (int d = 0; d < kDaysPlanned; ++d) {
        const qint64 day = service_days::startOf(firstDate.addDays(d));
        // Days d = 2, 5, …, 20 stay free, seven of the 21.
        if (d % 3 == 2) {
            continue;
        }
        // Even days get one task and odd days two. The fourteen planned days hold 7 + 14 = 21
        // tasks, and next counts them from 0 to 20.
        const int count = d % 2 + 1;
        for (int k = 0; k < count; ++k, ++next) {
            // Stepping by 7 through the 40 planned classes, as 7 and 40 share no factor, the 21
            // tasks never repeat a class. For example, next = 6 gives 42 % 40 = 2, class 103.
            const PlannedClass& planned_class = planned[(next * 7) % planned.size()];
            // For example, d = 1, k = 1 is assigned by the mother, since 2 is even, to the mother,
            // since (1 + 3) % 4 = 0. d = 1, k = 0 is assigned by the father to the mother.
            const quint64 by = (d + k) % 2 == 0 ? Accounts::kMotherId : Accounts::kFatherId;
            const quint64 to = (d + k * 3) % 4 < 2 ? Accounts::kMotherId : Accounts::kFatherId;
            // Past tasks are done except where (d + k) % 5 == 3, as for d = 3, k = 0. Today only
            // the first task is done; later days stay pending. When today is a free day, no task
            // falls on it.
            const bool finished = (day < today && (d + k) % 5 != 3) || (day == today && k == 0);
            seed.run("INSERT INTO tasks (family_id, class_id, suite_id, schedule_day, assigned_by, assigned_to,"
                     " status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     {kFamilyId, planned_class.id, planned_class.suiteId, day, by, to,
                      finished ? text("finished") : text("pending"), now});
            if (finished) {
                // last_insert_rowid() is the task just written: the record follows its task
                // directly, and after a failed task insert Seeder runs nothing more. The record is
                // the assignee's, takes the class's minutes plus 0 or 5 (d % 3 is never 2 here),
                // and finishes 20 hours into the day.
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
    // Sent times count back from now in seconds. The mother has unread messages 10 minutes and 2
    // hours back and a read one a day back; the father's, 30 minutes back, is unread.
    seed.run("INSERT INTO messages (user_id, body, sent_at, read) VALUES (?, ?, ?, 0)",
             {Accounts::kMotherId, text("新的专家计划已上线"), now - 7200});
    seed.run("INSERT INTO messages (user_id, body, sent_at, read) VALUES (?, ?, ?, 1)",
             {Accounts::kMotherId, text("欢迎来到亲子陪伴计划"), now - 86400});
    seed.run("INSERT INTO messages (user_id, body, sent_at, read) VALUES (?, ?, ?, 0)",
             {Accounts::kFatherId, text("妈妈给你分配了一个任务"), now - 1800});
    // False when any statement failed; the statements after it were never run.
    return seed.ok();
}

namespace {

// The lesson plan is 11, with classes 201 to 204 and guide 911. The further plans are 12 to 16,
// with classes 221 to 230 and guides 912 to 916.
constexpr quint64 kLessonSeriesId = 11;
constexpr quint64 kFirstLessonClassId = 201;
constexpr quint64 kLessonGuideId = 911;
constexpr quint64 kFirstFurtherSeriesId = 12;
constexpr quint64 kFirstFurtherClassId = 221;
constexpr quint64 kFirstFurtherGuideId = 912;

// The sample media, files under resources/media made by
// resources/src/course-media.sh.
struct MediaSample {
    const char* name;
    const char* kind;
    int seconds;
    const char* contentType;
};
// Each name is the file name the /media/ paths of items and classes end in. The seconds match the
// durations those items carry, for example 8 for voice-guide.m4a.
const std::array<MediaSample, 5> kMedia = {{
    {"voice-guide.m4a", "voice", 8, "audio/mp4"},
    {"voice-tip.m4a", "voice", 5, "audio/mp4"},
    {"video-warmup.mp4", "video", 4, "video/mp4"},
    {"video-jump.mp4", "video", 3, "video/mp4"},
    {"clip-play.mp4", "video", 3, "video/mp4"},
}};

QString mediaPath(const char* name) {
    return QStringLiteral("/media/") + QString::fromLatin1(name);
}

// Plans that are nobody's pick, of two classes each.
struct FurtherSample {
    const char* name;
    const char* expert;
    std::array<const char*, 2> tags;
    std::array<const char*, 2> summary;
    std::array<const char*, 2> classes;
};
// The five plans become ids 12 to 16. Each of the two classes takes one of the two summary lines
// as its page text.
const std::array<FurtherSample, 5> kFurther = {{
    {"厨房小帮手",
     "营养师 马老师",
     {"生活", "动手"},
     {"洗一洗、摆一摆，宝宝也能帮上忙。", "在厨房里认识食物和餐具。"},
     {"洗洗小番茄", "摆好碗和勺"}},
    {"玩具收纳小能手",
     "早教老师 林老师",
     {"习惯", "整理"},
     {"玩完的玩具回到自己的家。", "把收拾变成一个找家的游戏。"},
     {"送玩具回家", "按颜色分一分"}},
    {"颜色与形状",
     "美术老师 宋老师",
     {"认知", "美术"},
     {"红黄蓝，圆方三角，到处都是。", "在家里找一找颜色和形状。"},
     {"找红色", "圆圆的东西"}},
    {"洗澡水里的游戏",
     "育儿顾问 孙老师",
     {"生活", "感官"},
     {"洗澡时间也是游戏时间。", "水的冷热、浮沉，宝宝都好奇。"},
     {"小船浮起来", "倒水游戏"}},
    {"周末家庭日",
     "家庭教育专家 钱老师",
     {"户外", "家庭"},
     {"一家三口的周末小计划。", "不用走远，公园里就有乐趣。"},
     {"公园野餐", "一起画全家福"}},
}};

} // namespace

bool seedSampleLessons(sql::Connection& sql) {
    Seeder seed(sql);
    const QString app = QStringLiteral("kylum://");
    // The media rows come first, so every /media/ path written below names a row already present.
    for (const MediaSample& media : kMedia) {
        seed.run("INSERT INTO media (name, kind, seconds, content_type) VALUES (?, ?, ?, ?)",
                 {QString::fromLatin1(media.name), QString::fromLatin1(media.kind), media.seconds,
                  QString::fromLatin1(media.contentType)});
    }

    // Pictures of the sizes a lesson mixes: wide, small, tiny, square.
    const int hue = 150;
    // Six shared pictures of the sizes a page mixes, hues stepping away from 150. They are reused
    // across the guide, the bodies and the video covers.
    const QString wide = seed.picture(QStringLiteral("lesson-wide"), 750, 500, "photo", hue);
    const QString small = seed.picture(QStringLiteral("lesson-small"), 200, 100, "photo", hue + 40);
    const QString tiny = seed.picture(QStringLiteral("lesson-tiny"), 100, 60, "photo", hue + 80);
    const QString square = seed.picture(QStringLiteral("lesson-square"), 480, 480, "photo", hue + 120);
    const QString clipCover = seed.picture(QStringLiteral("lesson-clip-cover"), 640, 360, "cover", hue + 20);
    const QString expert = seed.picture(QStringLiteral("lesson-expert"), 256, 256, "avatar", hue + 200);

    // The lesson plan: two video classes, two image-and-text classes, and a
    // guide, every page holding every kind of item.
    const QString plan = QStringLiteral("series-%1").arg(kLessonSeriesId);
    // Plan 11 is the only one here with a share link. It is not recommended, is open to either
    // parent, and takes position 10.
    seed.run("INSERT INTO series (id, name, expert, player_role, picture_uuid, list_picture_uuid, share_picture_uuid,"
             " recommended, position, share_url) VALUES (?, ?, ?, NULL, ?, ?, ?, 0, ?, ?)",
             {kLessonSeriesId, text("动起来！亲子运动示范课"), text("亲子运动教练 何老师"),
              seed.picture(plan + "-cover", 750, 420, "cover", hue),
              seed.picture(plan + "-banner", 690, 260, "banner", hue),
              seed.picture(plan + "-card", 400, 400, "card", hue), 10, text("https://example.com/kylum/series/11")});
    seed.run("INSERT INTO series_tags (series_id, position, display_value) VALUES (?, 0, ?)",
             {kLessonSeriesId, text("视频课")});
    seed.run("INSERT INTO series_tags (series_id, position, display_value) VALUES (?, 1, ?)",
             {kLessonSeriesId, text("运动")});
    seed.item("series", kLessonSeriesId, "suite_brief", 0, "text", text("跟着视频做，每个动作都有示范。"));
    seed.item("series", kLessonSeriesId, "suite_brief", 1, "image", wide, {}, 750, 500);
    seed.item("series", kLessonSeriesId, "suite_brief", 2, "text", text("安全第一，量力而行。"));

    seed.run("INSERT INTO guides (id, suite_id, name) VALUES (?, ?, ?)",
             {kLessonGuideId, kLessonSeriesId, text("动起来！亲子运动示范课 · 导读")});
    const char* guide = "guide_course_detail";
    // Guide 911 holds items 0 to 4: text, a link to class 201 in plan 11, the wide picture, a
    // voice and a video.
    seed.item("guide", kLessonGuideId, guide, 0, "text",
              text("这套课程用短视频示范每个动作，爸爸妈妈看一遍就能带宝宝玩。"));
    seed.item("guide", kLessonGuideId, guide, 1, "text", text("先看第一课"),
              app + QStringLiteral("course_detail?id=%1&sid=%2").arg(kFirstLessonClassId).arg(kLessonSeriesId));
    seed.item("guide", kLessonGuideId, guide, 2, "image", wide, {}, 750, 500);
    seed.item("guide", kLessonGuideId, guide, 3, "voice", mediaPath("voice-guide.m4a"), {}, {}, {}, 8,
              text("何老师的话"));
    seed.item("guide", kLessonGuideId, guide, 4, "video", mediaPath("clip-play.mp4"), {}, {}, {}, 3, text("课程预告"),
              clipCover);

    struct LessonClass {
        const char* name;
        int minutes;
        const char* video; // nullptr: an image-and-text class
        const char* role;
    };
    // The two video classes come first, so only classes 201 and 202 get a recording, a cover_uuid
    // and a non-zero video_id.
    const std::array<LessonClass, 4> lessons = {{
        {"热身小游戏", 10, "video-warmup.mp4", nullptr},
        {"原地跳一跳", 15, "video-jump.mp4", "male"},
        {"动作卡片", 12, nullptr, "female"},
        {"运动后的放松", 8, nullptr, nullptr},
    }};
    for (int c = 0; c < static_cast<int>(lessons.size()); ++c) {
        const LessonClass& lesson = lessons[c];
        const quint64 classId = kFirstLessonClassId + c;
        const QString name = QStringLiteral("class-%1").arg(classId);
        const QString cover = seed.picture(name + "-cover", 750, 420, "cover", hue + c * 10);
        // video_id here is c + 1, so 1 and 2, while the studied count runs 30, 37, 44, 51.
        seed.run("INSERT INTO classes (id, suite_id, rank, course_pre, name, duration, player_role, video_id,"
                 " resource_url, cover_uuid, picture_uuid, list_picture_uuid, share_picture_uuid, studied_num)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {classId, kLessonSeriesId, c + 1, QStringLiteral("第%1课").arg(c + 1), text(lesson.name),
                  lesson.minutes, roleOf(lesson.role), lesson.video ? c + 1 : 0,
                  lesson.video ? QVariant(mediaPath(lesson.video)) : QVariant(QMetaType::fromType<QString>()),
                  lesson.video ? QVariant(cover) : QVariant(QMetaType::fromType<QString>()), cover,
                  seed.picture(name + "-banner", 690, 260, "banner", hue + c * 10),
                  seed.picture(name + "-card", 400, 400, "card", hue + c * 10), 30 + c * 7});
    }
    // The video classes' introductions and detail photos.
    for (int c = 0; c < 2; ++c) {
        // Classes 201 and 202 get tools, a target, key points with a voice and an outside link, an
        // expert section and three album photos with hues stepping by 30.
        const quint64 classId = kFirstLessonClassId + c;
        seed.item("class", classId, "single_tool", 0, "text", text("一块软垫，一个小皮球。"));
        seed.item("class", classId, "single_tool", 1, "image", small, {}, 200, 100);
        seed.item("class", classId, "single_target", 0, "text", text("练习平衡和协调，让宝宝爱上运动。"));
        seed.item("class", classId, "single_key", 0, "text", text("动作放慢，边做边数数。"));
        seed.item("class", classId, "single_key", 1, "text", text("更多运动安全建议"),
                  text("https://example.com/kylum/safety"));
        seed.item("class", classId, "single_key", 2, "voice", mediaPath("voice-tip.m4a"), {}, {}, {}, 5,
                  text("要点提示"));
        seed.item("class", classId, "single_expert", 0, "text", text("何老师，亲子运动教练，十年幼儿体能课经验。"));
        seed.item("class", classId, "single_expert", 1, "image", expert, {}, 256, 256);
        for (int p = 0; p < 3; ++p) {
            seed.run("INSERT INTO photo_albums (class_id, position, photo_uuid, photo_desc) VALUES (?, ?, ?, ?)",
                     {classId, p,
                      seed.picture(QStringLiteral("class-%1-detail-%2").arg(classId).arg(p), 640, 480, "photo",
                                   hue + c * 10 + p * 30),
                      QStringLiteral("动作分解 %1").arg(p + 1)});
        }
    }
    // The image-and-text classes' bodies.
    {
        // Class 203 is the card class and 204 the relaxing one; both are image-and-text classes.
        const quint64 cards = kFirstLessonClassId + 2;
        const char* body = "single_detail";
        seed.item("class", cards, body, 0, "text", text("把动作画在卡片上，宝宝抽到哪张就做哪个动作。"));
        seed.item("class", cards, body, 1, "text", text("回到这套课程"),
                  app + QStringLiteral("course_series?id=%1").arg(kLessonSeriesId));
        seed.item("class", cards, body, 2, "image", wide, {}, 750, 500);
        seed.item("class", cards, body, 3, "text", text("小卡片可以这样做："));
        seed.item("class", cards, body, 4, "image", small, {}, 200, 100);
        // The square picture is passed without width and height, so those two columns stay empty
        // for this item.
        seed.item("class", cards, body, 5, "image", square);
        seed.item("class", cards, body, 6, "voice", mediaPath("voice-tip.m4a"), {}, {}, {}, 5, text("卡片玩法"));
        seed.item("class", cards, body, 7, "video", mediaPath("clip-play.mp4"), {}, {}, {}, 3, text("玩法示范"),
                  clipCover);
        seed.item("class", cards, body, 8, "text", text("卡片模板下载"), text("https://example.com/kylum/cards"));
        seed.item("class", cards, body, 9, "image", tiny, {}, 100, 60);
        const quint64 relax = kFirstLessonClassId + 3;
        seed.item("class", relax, body, 0, "text", text("运动后，和宝宝一起躺下来，慢慢呼吸。"));
        seed.item("class", relax, body, 1, "voice", mediaPath("voice-guide.m4a"), {}, {}, {}, 8, text("放松引导"));
        // The cover key is recomputed from class-204-cover, the name the class loop gave class
        // 204's cover, so it names that same row.
        seed.item("class", relax, body, 2, "video", mediaPath("video-jump.mp4"), {}, {}, {}, 3, text("回顾今天的动作"),
                  pictureKey(QStringLiteral("class-%1-cover").arg(relax)));
        seed.item("class", relax, body, 3, "text", text("今天辛苦啦！"));
    }

    // Further plans, each with its guide and two classes.
    for (int s = 0; s < static_cast<int>(kFurther.size()); ++s) {
        const FurtherSample& sample = kFurther[s];
        // Further plan s gets id 12 + s and hue 20 + 50s, and its position 11 + s follows plan
        // 11's 10.
        const quint64 seriesId = kFirstFurtherSeriesId + s;
        const int seriesHue = 20 + s * 50;
        const QString name = QStringLiteral("series-%1").arg(seriesId);
        seed.run("INSERT INTO series (id, name, expert, player_role, picture_uuid, list_picture_uuid,"
                 " share_picture_uuid, recommended, position) VALUES (?, ?, ?, NULL, ?, ?, ?, 0, ?)",
                 {seriesId, text(sample.name), text(sample.expert),
                  seed.picture(name + "-cover", 750, 420, "cover", seriesHue),
                  seed.picture(name + "-banner", 690, 260, "banner", seriesHue),
                  seed.picture(name + "-card", 400, 400, "card", seriesHue), 11 + s});
        for (int t = 0; t < static_cast<int>(sample.tags.size()); ++t) {
            seed.run("INSERT INTO series_tags (series_id, position, display_value) VALUES (?, ?, ?)",
                     {seriesId, t, text(sample.tags[t])});
        }
        for (int p = 0; p < static_cast<int>(sample.summary.size()); ++p) {
            seed.textItem("series", seriesId, "suite_brief", p, text(sample.summary[p]));
        }
        const quint64 guideId = kFirstFurtherGuideId + s;
        seed.run("INSERT INTO guides (id, suite_id, name) VALUES (?, ?, ?)",
                 {guideId, seriesId, QStringLiteral("%1 · 导读").arg(text(sample.name))});
        seed.textItem("guide", guideId, "guide_course_detail", 0,
                      QStringLiteral("%1：%2").arg(text(sample.expert), text(sample.summary[0])));
        for (int c = 0; c < static_cast<int>(sample.classes.size()); ++c) {
            // For example, s = 4, c = 1 gives class 230 with 15 minutes and a studied count of 15
            // + 12 + 1 = 28.
            const quint64 classId = kFirstFurtherClassId + s * 2 + c;
            const QString className = QStringLiteral("class-%1").arg(classId);
            seed.run("INSERT INTO classes (id, suite_id, rank, course_pre, name, duration, picture_uuid,"
                     " list_picture_uuid, share_picture_uuid, studied_num) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {classId, seriesId, c + 1, QStringLiteral("第%1课").arg(c + 1), text(sample.classes[c]),
                      10 + c * 5, seed.picture(className + "-cover", 750, 420, "cover", seriesHue + c * 8),
                      seed.picture(className + "-banner", 690, 260, "banner", seriesHue + c * 8),
                      seed.picture(className + "-card", 400, 400, "card", seriesHue + c * 8), 15 + s * 3 + c});
            seed.textItem("class", classId, "single_detail", 0, text(sample.summary[c]));
            seed.imageItem("class", classId, "single_detail", 1,
                           seed.picture(className + "-photo", 640, 480, "photo", seriesHue + c * 8 + 20), 640, 480);
        }
    }

    // Parents who learnt the classes: up to three faces a class.
    std::array<QString, 3> learners;
    // Face i goes to every class whose id % 4 is above i, among all classes the table holds when
    // this runs. An id with remainder 3 gets three faces (positions 0 to 2), 2 two, 1 one and 0
    // none. For example, 203 gets three, 101 one and 204 none.
    for (int i = 0; i < static_cast<int>(learners.size()); ++i) {
        learners[i] = seed.picture(QStringLiteral("learner-%1").arg(i + 1), 256, 256, "avatar", 30 + i * 110);
        seed.run("INSERT INTO class_learners (class_id, position, picture_uuid)"
                 " SELECT id, ?, ? FROM classes WHERE id % 4 > ?",
                 {i, learners[i], i});
    }
    return seed.ok();
}

bool seedSampleAccounts(sql::Connection& sql) {
    using Accounts = AccountEndpoints;
    const qint64 babyBirthday = service_days::startOf(QDate(2025, 3, 18));
    struct SampleAccount {
        quint64 id;
        QString phone;
        QString name;
        QString avatar;
        QString gender;
        bool filledUpProfile;
        quint64 spouseId;
        QString babyStatus;
        QString babyGender;
        qint64 babyBirthday;
    };
    // The mother and father name each other as spouse and share the baby's details. The third
    // account has an unfilled profile, spouse 0, empty strings and birthday 0.
    const SampleAccount accounts[] = {
        {Accounts::kMotherId, Accounts::kMotherPhone, QStringLiteral("林晓雯"), Accounts::kMotherAvatar,
         QStringLiteral("female"), true, Accounts::kFatherId, QStringLiteral("has_children"), QStringLiteral("male"),
         babyBirthday},
        {Accounts::kFatherId, Accounts::kFatherPhone, QStringLiteral("陈志远"), Accounts::kFatherAvatar,
         QStringLiteral("male"), true, Accounts::kMotherId, QStringLiteral("has_children"), QStringLiteral("male"),
         babyBirthday},
        {Accounts::kNewParentId, Accounts::kNewParentPhone, QStringLiteral("用户1111"), QStringLiteral(""),
         QStringLiteral("unknown"), false, 0, QStringLiteral(""), QStringLiteral(""), 0},
    };
    // Returns false at the first failed insert, before any later account or the social link is
    // written.
    for (const SampleAccount& a : accounts) {
        if (!sql.run(QStringLiteral("INSERT INTO users (id, phone, name, avatar, gender, filled_up_profile,"
                                    " spouse_id, baby_status, baby_gender, baby_birthday)"
                                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {a.id, a.phone, a.name, a.avatar, a.gender, a.filledUpProfile ? 1 : 0, a.spouseId, a.babyStatus,
                      a.babyGender, a.babyBirthday})) {
            return false;
        }
    }
    // Links the father's account to a social login of type wechat_app.
    if (!sql.run(QStringLiteral("INSERT INTO social_accounts (oauth_type, account_id, user_id)"
                                " VALUES ('wechat_app', ?, ?)"),
                 {Accounts::kFatherWeChatAccount, Accounts::kFatherId})) {
        return false;
    }
    // Accounts the service once kept only in memory left their families,
    // tasks and records under ids it would have given again: new ids start
    // after every one of them.
    const QVariant highest = sql.value(
        QStringLiteral("SELECT MAX(id) FROM (SELECT MAX(id) AS id FROM users UNION ALL SELECT MAX(user_id) FROM members"
                       " UNION ALL SELECT MAX(user_id) FROM collections UNION ALL SELECT MAX(assigned_by) FROM tasks"
                       " UNION ALL SELECT MAX(assigned_to) FROM tasks UNION ALL SELECT MAX(user_id) FROM finish_records"
                       " UNION ALL SELECT MAX(user_id) FROM messages)"));
    // MAX skips NULL, so a table without rows adds nothing, and the outer MAX takes the greatest
    // over user ids and every column that refers to one. Set as the users sequence, it makes
    // SQLite's AUTOINCREMENT hand out the next id above it, for example 58 after 57. Returns false
    // when the query gives no valid value or the update fails.
    return highest.isValid()
           && sql.run(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'users'"), {highest});
}

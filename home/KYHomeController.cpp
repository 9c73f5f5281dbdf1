/*
 * Builds and feeds the home screen. It is a table of three sections, below a header with each
 * parent's figures: the selected day's tasks under a week calendar, expert courses shown only on
 * today, and the collection. On load it shows the cached answer at once and asks for a fresh one;
 * each answer rebuilds the header, resets the calendar to today and reloads the table. taskDict_
 * holds tasks by day text, and taskSummary_ marks which weeks were fetched, so each week is asked
 * for once until the next answer. Views are built on first use and kept, and the footer's buttons
 * are added only when the footer scrolls near.
 */
#include "home/KYHomeController.h"

#include "courses/KYHomeCollectClassCell.h"
#include "courses/KYHomeCollectImageCell.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeExpertViewCell.h"
#include "home/KYHomeLook.h"
#include "home/KYHomeParentCell.h"
#include "home/KYHomeParentNoDataCell.h"
#include "controls/KYButton.h"
#include "controls/UIViewControllerKYPullRefresh.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/BadgeView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/text/TextEngine.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cassert>
#include <climits>

using namespace platform;
using UIColorKYAdditions::colorWithHex;

namespace {

// The look of the screen's own views (the header and rows have theirs).
namespace Look {
// Sizes and colours used only by this screen's own views, in points. Section titles are centred in
// the 54-point strip below the 10-point band.
inline constexpr quint32 kBandColor = KYPalette::kPageBackground;
inline constexpr double kBandHeight = 10;
// The title strip under the band: its accent bar and title.
inline constexpr double kTitleStripHeight = 54;
inline constexpr double kBarX = 10;
inline constexpr double kBarY = 32;
inline constexpr double kBarWidth = 2;
inline constexpr double kBarHeight = 10;
inline constexpr double kTitleX = 17;
inline constexpr double kSectionTitleFontSize = 16;
inline constexpr quint32 kTitleColor = KYPalette::kBodyText;
inline constexpr quint32 kAccent = KYPalette::kAccent;
inline constexpr const char* kAddImage = "button_add_normal";
inline constexpr double kAddSize = 40;
inline constexpr double kAddTop = 17;
inline constexpr double kReturnTodayFontSize = 14;
inline constexpr double kReturnTodayGap = 5; // to the add button
inline constexpr double kCalendarTop = 64;
inline constexpr double kCalendarHeight = 68;

inline constexpr const char* kExpertIcon = "icon_expert";
inline constexpr double kExpertIconX = 10;
inline constexpr double kExpertIconY = 20;
inline constexpr double kExpertTitleGap = 7;
inline constexpr double kExpertTitleWidth = 100;
inline constexpr double kExpertTitleHeight = 15;
inline constexpr double kExpertTitleFontSize = 15;

inline constexpr const char* kTitleLogo = "icon_title_logo";
inline constexpr const char* kPersonalIcon = "icon_personal";
// Placed relative to the right bar button it is added to, so its negative y lifts it above the
// icon's top edge.
inline constexpr QRectF kBadgeFrame{12, -7, 18, 18};

inline constexpr double kMoreWidth = 200;
inline constexpr double kMoreHeight = 20;
inline constexpr double kMoreFontSize = 14;
inline constexpr quint32 kMoreColor = KYPalette::kSecondaryText;
inline constexpr const char* kMoreArrow = "icon_downArrow_gray";
inline constexpr double kMoreTitleInset = 10;
inline constexpr double kAddFavWidth = 290;
inline constexpr double kAddFavHeight = 35;
inline constexpr double kAddFavGap = 30; // below the "more" button

inline constexpr double kInvitationHeight = 104;
inline constexpr double kRuleHeight = 0.5;
inline constexpr quint32 kRuleColor = KYPalette::kRule;
inline constexpr double kInviteWidth = 200;
inline constexpr double kInviteHeight = 40;
inline constexpr double kInviteTop = 20;
inline constexpr double kSloganGap = 15;
inline constexpr double kSloganHeight = 15;
inline constexpr double kSloganFontSize = 15;
inline constexpr quint32 kSloganColor = KYPalette::kSecondaryText;
} // namespace Look

// Makes a label in the system font at the given size, with the colour given as a hex value;
// callers size or constrain it.
std::shared_ptr<Label> makeLabel(const QString& text, double fontSize, quint32 color) {
    auto label = View::create<Label>();
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    label->setText(text);
    return label;
}

QString slogan() {
    auto* random = QRandomGenerator::global();
    // Picks one of three slogans with equal chance. This happens once per invitation view, since
    // that view is built once.
    switch (random->bounded(3)) {
    case 0:
        return QStringLiteral("孩子的快乐成长，需要父母一起的陪伴");
    case 1:
        return QStringLiteral("带娃从来不是一个人的事");
    default:
        // The percentage is 90 plus 0 to 5, so it reads 90 to 95.
        return QStringLiteral("%1%的家庭已邀请另一半加入亲子计划").arg(90 + random->bounded(6));
    }
}

// Like the helper in the actions file: sends the event name, read as Latin-1, to analytics.
void report(const char* event) {
    Analytics::shared().event(QString::fromLatin1(event));
}

} // namespace

KYHomeController::KYHomeController() = default;

// Ignores its parameters. The controller is made with make_shared, which sharedSelf below needs.
std::shared_ptr<KYViewController> KYHomeController::initWithParams(const Json&) {
    return std::make_shared<KYHomeController>();
}

KYHomeController::~KYHomeController() = default;

std::shared_ptr<KYHomeController> KYHomeController::sharedSelf() {
    // Works only once the controller is owned by a shared_ptr; before that, e.g. inside the
    // constructor, it gives null.
    return std::static_pointer_cast<KYHomeController>(weak_from_this().lock());
}

QString KYHomeController::dayText(Date date) {
    // Day text is the key of taskDict_ and taskSummary_, so every lookup must format its date with
    // this same pattern.
    return NSDateKYAdditions::dateFormat(date, QString::fromLatin1(kDayPattern));
}

double KYHomeController::bannerRowHeight(double tableWidth) {
    // Banner rows keep a 710 by 180 ratio over the width less 10 points, then add 10. A 320-point
    // table gives 310 × 180 / 710 + 10, about 88.6.
    return (tableWidth - 10) * 180 / 710 + 10;
}

// ViewController:

void KYHomeController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    navigationItem().setTitleView(titleView());
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(rightBarButton()));
    // Builds the badge now, on the right bar button, so the message count has a place before any
    // answer arrives.
    hub();
    const Owner owner = this->owner();
    // A pull-down runs refreshData, which fetches without the overlay.
    UIViewControllerKYPullRefresh::initPullRefreshWithScrollView(
        *this, *tableView(), owner, UIViewControllerKYPullRefresh::RefreshingAction{[this] { refreshData(); }});

    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // The header's avatar follows the profile photo; with no header yet there is nothing to
    // update.
    lifetime().add(user.userAvatarProperty().observe([this](const QUrl&, const QUrl&) {
        if (headerView_) {
            headerView_->updateMyAvatar();
        }
    }));
    lifetime().add(
        KYAppEvents::messagesRead().observe([this](const KYAppEvents::MessagesRead&) { hub()->setValue(0); }));
    observeAppEvents();
    // The badge a fresh answer brings is in a face nothing before it uses.
    TextEngine::openFaces({Font::boldSystem(BadgeView::kFontSize)});

    // Runs last, after every observer is in place, so the cached answer shows at once.
    rebuildFromCache();
}

// Loading.

void KYHomeController::rebuildFromCache() {
    const Json cached = KYHomeCache::load();
    // A cached answer is shown first, then a fresh one is fetched quietly. Without a cache, the
    // table stays hidden behind the full-screen overlay until the first answer or failure.
    if (cached.isObject()) {
        auto model = std::make_shared<KYHomeModel>();
        model->initWithJSON(cached);
        // A cached answer never carries a message count: the badge waits
        // for the fresh one.
        loadDataSuccess(model);
        loadData(false);
        return;
    }
    tableView()->setHidden(true);
    loadData(true);
}

void KYHomeController::refreshData() {
    loadData(false);
}

void KYHomeController::loadData(bool showOverlay) {
    // A request under way refuses the call: its answer serves it too.
    homeRequest_.send(showOverlay ? KYScreenRequest::Overlay::Screen : KYScreenRequest::Overlay::None, [&] {
        return KYHomeModel::queryInfoWithIgnore(
            !showOverlay, homeRequest_.done([this](const std::shared_ptr<KYHomeModel>& model, const Json& answer) {
                homeAnswered(model, answer);
            }),
            homeRequest_.failed([this](const std::optional<QString>&) { homeFailed(); }));
    });
}

void KYHomeController::homeEnded() {
    // A pull-down that came while this request ran waited for it too.
    if (const auto& header = tableView()->refreshHeader()) {
        // Every answer, good or bad, ends the pull-down spinner when the header has one.
        header->endRefreshing();
    }
}

void KYHomeController::homeAnswered(const std::shared_ptr<KYHomeModel>& model, const Json& answer) {
    homeEnded();
    loadDataSuccess(model);
    // Saved after the screen is built. save keeps the answer only if its user matches the
    // signed-in user, and it drops the message count.
    KYHomeCache::save(answer);
    // The guide starts after a fresh answer while its key is unset; initGuideMaskView sets the
    // key.
    if (UserDefaults::standard().stringForKey(kGuideKey).isEmpty()) {
        initGuideMaskView();
    }
}

void KYHomeController::homeFailed() {
    homeEnded();
    // Shows the table even after a failure, since rebuildFromCache hid it when there was no cache;
    // a screen built from the cache stays as it was.
    tableView()->setHidden(false);
}

void KYHomeController::loadDataSuccess(const std::shared_ptr<KYHomeModel>& model) {
    assert(model);
    // Week marks are forgotten and the days are replaced wholesale. Weeks loaded earlier are asked
    // for again when the calendar shows them.
    taskSummary_.clear();
    taskDict_ = model->taskCourse().value_or(KYHomeModel::TaskDays());
    // Selects today, which reloads the table before the new model is in
    // place; the reload below shows it.
    calendarView()->reset();
    const KYCalendarWeek& week = calendarView()->currentWeekDates();
    if (!week.empty()) {
        // The week on screen after the reset counts as loaded, so the week callback does not fetch
        // it over the answer's own days.
        taskSummary_[dayText(week.front()->date())] = kLoadedMark;
    }
    // Clamped to INT_MAX, so a huge count does not wrap to a negative value.
    hub()->setValue(int(std::min<quint64>(model->systemMessageCount(), quint64(INT_MAX))));
    model_ = model;
    // Dropping the header makes headerView() below build a new one, with the new figures and the
    // current spouse state.
    headerView_.reset();

    tableView()->setHidden(false);
    tableView()->setTableHeaderView(headerView());
    // The footer is set again so that its height follows the new model's moreCollectionCourse.
    tableView()->setTableFooterView(footer());
    reloadTable();
}

void KYHomeController::loadCollectionCourse() {
    if (!model_) {
        return;
    }
    collectionRequest_.send([&] {
        // footView() first makes sure the footer's buttons exist, so the tag lookup finds the more
        // button. Disabling it shows its loading title and hides its arrow until the request ends.
        auto more = std::static_pointer_cast<Button>(footView()->viewWithTag(kMoreButtonTag));
        more->setEnabled(false);
        // The next page follows from how many courses are loaded, 0 when there is no list.
        const quint64 loaded = model_->collectionCourse() ? model_->collectionCourse()->size() : 0;
        report("HOME_COLLECTION_MORE");
        // The answer goes to the model it was asked for: a home answer in
        // between brings its own first page.
        std::weak_ptr<KYHomeModel> askedFor = model_;
        return KYHomeModel::queryCollectionCourseWithPage(
            KYHomeModel::collectionPageAfter(loaded),
            collectionRequest_.done([this, askedFor, more](KYHomeModel::Courses courses, bool hasMore) {
                more->setEnabled(true);
                const auto model = askedFor.lock();
                // An answer for a model that has since been replaced is dropped, though the button
                // is still enabled again.
                if (!model || model != model_) {
                    return;
                }
                model->appendCollectionCourse(courses);
                model->setMoreCollectionCourse(hasMore);
                // The footer is set again so that its height follows whether more pages remain.
                tableView()->setTableFooterView(footer());
                reloadTable();
            }),
            collectionRequest_.failed([more](const std::optional<QString>&) { more->setEnabled(true); }));
    });
}

void KYHomeController::loadWeek(Date monday, const QString& day) {
    // One request per week at a time, each with the overlay.
    auto& request = weekRequests_.try_emplace(day, *this, KYScreenRequest::Overlay::Screen).first->second;
    // Days of a week asked before the last home answer are still added:
    // that answer only forgot which weeks were loaded.
    request.send([&] {
        return KYHomeModel::queryWeekTaskWithDate(monday,
                                                  request.done([this, day](std::optional<KYHomeModel::TaskDays> days) {
                                                      // The week is marked loaded even when the answer has
                                                      // no days, so it is not asked for again until the
                                                      // next home answer clears the marks.
                                                      taskSummary_[day] = kLoadedMark;
                                                      if (days) {
                                                          for (auto& [text, tasks] : *days) {
                                                              // Answered days overwrite the same days in
                                                              // taskDict_; other days stay.
                                                              taskDict_[text] = tasks;
                                                          }
                                                      }
                                                      calendarView()->reloadData();
                                                  }),
                                                  request.failed());
    });
}

const KYHomeTaskDayModel::Tasks* KYHomeController::currentDayTasks() const {
    // Reads calendarView_ directly, since the getter would build the view; with no calendar yet
    // there is no selected day.
    if (!calendarView_) {
        return nullptr;
    }
    const auto found = taskDict_.find(dayText(calendarView_->selectedDate()));
    // The pointer points into taskDict_ and holds only until that map changes, so callers use it
    // at once.
    return found != taskDict_.end() && found->second ? &found->second->tasks() : nullptr;
}

void KYHomeController::reloadRowOfTask(const std::shared_ptr<KYHomeParentsTaskModel>& task) {
    const auto* tasks = currentDayTasks();
    if (!task || !tasks) {
        return;
    }
    // Found by pointer identity, so a task from a since-replaced day list is not found and nothing
    // is reloaded.
    const auto found = std::find(tasks->begin(), tasks->end(), task);
    if (found == tasks->end()) {
        return;
    }
    const int row = int(found - tasks->begin());
    // The table may not have heard of a change yet: only a row it shows.
    if (row < tableView()->numberOfRowsInSection(TaskSection)) {
        tableView()->reloadRowsAtIndexPaths({IndexPath::forRow(row, TaskSection)});
    }
}

// Views.

std::shared_ptr<ImageView> KYHomeController::titleView() {
    if (!titleView_) {
        titleView_ = View::create<ImageView>(Image::named(QString::fromLatin1(Look::kTitleLogo)));
        titleView_->sizeToFit();
    }
    return titleView_;
}

std::shared_ptr<Button> KYHomeController::rightBarButton() {
    if (!rightBarButton_) {
        const Image image = Image::named(QString::fromLatin1(Look::kPersonalIcon));
        rightBarButton_ = View::create<Button>();
        // The button is exactly as large as its icon.
        rightBarButton_->setFrame(QRectF(QPointF(), image.size()));
        rightBarButton_->setImage(image);
        rightBarButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { gotoMe(); });
    }
    return rightBarButton_;
}

void KYHomeController::gotoMe() {
    KYSchemeMap::open(KYRoutes::Me{}, *this);
    report("HOME_NAV_ME");
}

void KYHomeController::inviteSpouse() {
    KYSchemeMap::open(KYRoutes::Invite{}, *this);
    report("HOME_HEADER_INVITE");
}

std::shared_ptr<BadgeView> KYHomeController::hub() {
    if (!hub_) {
        hub_ = View::create<BadgeView>();
        hub_->setFrame(Look::kBadgeFrame);
        // The badge lives on the right bar button, so building the badge also builds that button.
        rightBarButton()->addSubview(hub_);
    }
    return hub_;
}

std::shared_ptr<KYHomeHeaderView> KYHomeController::headerView() {
    if (!headerView_) {
        // Height and content follow whether a spouse is linked when the header is built.
        // loadDataSuccess drops the header, so each answer rebuilds it.
        const bool spouse = KYUserInfo::sharedUserInfo().spouseUserID() != 0;
        const double height = spouse ? KYHomeLook::Header::kSpouseHeight : KYHomeLook::Header::kSingleHeight;
        headerView_ = View::create<KYHomeHeaderView>(QRectF(0, 0, tableView()->bounds().width(), height));
        const auto myModel = model_ ? model_->myHeaderModel() : nullptr;
        // Missing figures fall back to empty models, so the views still have a model to show.
        headerView_->setHeaderSelfModel(myModel ? myModel : std::make_shared<KYHomeHeaderModel>());
        headerView_->selfInfoView()->avatarButton()->addTarget(owner(), ControlEvent::TouchUpInside,
                                                               [this](Control&) { avatarClick(); });
        // The spouse panel is filled only when the header view made one; otherwise the invitation
        // block is added to the header.
        if (spouse && headerView_->partInfoView()) {
            const auto spouseModel = model_ ? model_->spouseHeaderModel() : nullptr;
            headerView_->setHeaderPartModel(spouseModel ? spouseModel : std::make_shared<KYHomeHeaderModel>());
            headerView_->partInfoView()->avatarButton()->addTarget(owner(), ControlEvent::TouchUpInside,
                                                                   [this](Control&) { avatarClick(); });
        } else {
            headerView_->addSubview(invitationView());
            // Under the panel, across the header.
            Constraints::make(invitationView(), [](ConstraintMaker& make) {
                make.top().equalToSuperview().offset(KYHomeLook::Header::kSpouseHeight);
                make.left().right().equalToSuperview();
                make.height().equalTo(Look::kInvitationHeight);
            });
        }
    }
    return headerView_;
}

std::shared_ptr<View> KYHomeController::invitationView() {
    if (!invitationView_) {
        invitationView_ = View::create();
        invitationView_->setBackgroundColor(colorWithHex(KYPalette::kWhite));
        auto rule = View::create();
        rule->setBackgroundColor(colorWithHex(Look::kRuleColor));
        invitationView_->addSubview(rule);
        auto invite = View::create<KYButton>();
        // Only a mother gets the invite-dad title; every other gender value gets invite-mum.
        const bool mother = KYUserInfo::sharedUserInfo().gender() == KYGenderFemale;
        invite->setTitle(mother ? kInviteDadTitle : kInviteMumTitle);
        invite->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { inviteSpouse(); });
        invitationView_->addSubview(invite);
        // The slogan is drawn once, as the view is built once.
        auto label = makeLabel(slogan(), Look::kSloganFontSize, Look::kSloganColor);
        label->setTextAlignment(TextAlignment::Center);
        invitationView_->addSubview(label);
        // A rule across the top, the button in the middle and the slogan
        // under it, however wide the list.
        Constraints::make(rule, [](ConstraintMaker& make) {
            make.top().left().right().equalToSuperview();
            make.height().equalTo(Look::kRuleHeight);
        });
        Constraints::make(invite, [](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            make.top().equalToSuperview().offset(Look::kInviteTop);
            make.size().equalTo(QSizeF(Look::kInviteWidth, Look::kInviteHeight));
        });
        Constraints::make(label, [&](ConstraintMaker& make) {
            make.left().right().equalToSuperview();
            make.top().equalTo(invite->bottom()).offset(Look::kSloganGap);
            make.height().equalTo(Look::kSloganHeight);
        });
    }
    return invitationView_;
}

std::shared_ptr<View> KYHomeController::sectionHeader(const QString& title, double height) {
    // The frame sets only the height; the band's constraints follow whatever width the header is
    // given.
    auto header = View::create(QRectF(0, 0, 0, height));
    header->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    auto band = View::create();
    band->setBackgroundColor(colorWithHex(Look::kBandColor));
    header->addSubview(band);
    Constraints::make(band, [](ConstraintMaker& make) {
        make.top().left().right().equalToSuperview();
        make.height().equalTo(Look::kBandHeight);
    });
    auto bar = View::create(QRectF(Look::kBarX, Look::kBarY, Look::kBarWidth, Look::kBarHeight));
    bar->setBackgroundColor(colorWithHex(Look::kAccent));
    header->addSubview(bar);
    auto label = makeLabel(title, Look::kSectionTitleFontSize, Look::kTitleColor);
    label->sizeToFit();
    const QSizeF size = label->frame().size();
    // Centred in the strip under the band: a 20-point label gets y = (54 − 20) / 2 + 10 = 27.
    label->setFrame(QRectF(Look::kTitleX, (Look::kTitleStripHeight - size.height()) / 2 + Look::kBandHeight,
                           size.width(), size.height()));
    header->addSubview(label);
    return header;
}

std::shared_ptr<View> KYHomeController::taskHeaderView() {
    if (!taskHeaderView_) {
        taskHeaderView_ = sectionHeader(kWeekPlanTitle, kTaskHeaderHeight);
        auto add = View::create<Button>();
        add->setImage(Image::named(QString::fromLatin1(Look::kAddImage)));
        add->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickAddButton(); });
        taskHeaderView_->addSubview(add);
        // returnToday() builds the back button with its label as the first subview, which the
        // sizing below reads.
        auto back = returnToday();
        taskHeaderView_->addSubview(back);
        taskHeaderView_->addSubview(calendarView());
        // The add button at the right end, "back to today" just before it,
        // the week strip across the header.
        Constraints::make(add, [](ConstraintMaker& make) {
            make.right().equalToSuperview();
            make.top().equalToSuperview().offset(Look::kAddTop);
            make.size().equalTo(QSizeF(Look::kAddSize, Look::kAddSize));
        });
        // The button takes its label's size plus 2 points of height and is centred in the strip
        // like the title.
        const QSizeF text = back->subviews().front()->frame().size();
        Constraints::make(back, [&](ConstraintMaker& make) {
            make.right().equalTo(add->left()).offset(-Look::kReturnTodayGap);
            make.top().equalToSuperview().offset((Look::kTitleStripHeight - text.height()) / 2 + Look::kBandHeight);
            make.size().equalTo(QSizeF(text.width(), text.height() + 2));
        });
        Constraints::make(calendarView(), [](ConstraintMaker& make) {
            make.top().equalToSuperview().offset(Look::kCalendarTop);
            make.left().right().equalToSuperview();
            make.height().equalTo(Look::kCalendarHeight);
        });
    }
    return taskHeaderView_;
}

std::shared_ptr<Button> KYHomeController::returnToday() {
    if (!returnToday_) {
        returnToday_ = View::create<Button>();
        auto label = View::create<Label>();
        AttributedString text(kReturnTodayTitle, TextAttributes{.font = Font::system(Look::kReturnTodayFontSize),
                                                                .foregroundColor = colorWithHex(Look::kAccent),
                                                                .underline = UnderlineStyle::Single});
        label->setAttributedText(text);
        // The label keeps its text size, which taskHeaderView reads. It ignores touches, so taps
        // reach the button.
        label->sizeToFit();
        label->setUserInteractionEnabled(false);
        returnToday_->addSubview(label);
        // Hidden until a day other than today is selected.
        returnToday_->setHidden(true);
        returnToday_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickBackTodayButton(); });
    }
    return returnToday_;
}

std::shared_ptr<KYCalendarView> KYHomeController::calendarView() {
    if (!calendarView_) {
        calendarView_ = ::KYCalendarView::create(
            QRectF(0, Look::kCalendarTop, tableView()->bounds().width(), Look::kCalendarHeight));
        // The delegate and data source are this controller, through sharedSelf, so the calendar
        // must not be built before the controller is in a shared_ptr.
        auto self = sharedSelf();
        calendarView_->setDelegate(std::static_pointer_cast<KYCalendarViewDelegate>(self));
        calendarView_->setDataSource(std::static_pointer_cast<KYCalendarViewDataSource>(self));
    }
    return calendarView_;
}

std::shared_ptr<View> KYHomeController::expertHeaderView() {
    if (!expertHeaderView_) {
        expertHeaderView_ = View::create(QRectF(0, 0, 0, kExpertHeaderHeight));
        expertHeaderView_->setBackgroundColor(colorWithHex(KYPalette::kWhite));
        auto icon = View::create<ImageView>(Image::named(QString::fromLatin1(Look::kExpertIcon)));
        // The icon keeps its image's size; the title starts 7 points to its right, on the same top
        // line.
        icon->setFrame(QRectF(QPointF(Look::kExpertIconX, Look::kExpertIconY), icon->image().size()));
        expertHeaderView_->addSubview(icon);
        auto label = makeLabel(kExpertTitle, Look::kExpertTitleFontSize, Look::kTitleColor);
        label->setFrame(QRectF(icon->frame().right() + Look::kExpertTitleGap, Look::kExpertIconY,
                               Look::kExpertTitleWidth, Look::kExpertTitleHeight));
        expertHeaderView_->addSubview(label);
    }
    return expertHeaderView_;
}

std::shared_ptr<View> KYHomeController::collectionHeaderView() {
    if (!collectionHeaderView_) {
        collectionHeaderView_ = sectionHeader(kCollectionTitle, kCollectionHeaderHeight);
    }
    return collectionHeaderView_;
}

std::shared_ptr<View> KYHomeController::footView() {
    // Adds the buttons if needed, then sizes the footer; footer() alone only sizes it.
    fillFooter();
    return footer();
}

std::shared_ptr<View> KYHomeController::footer() {
    // May be called any number of times. The view is made once, and each call only sets the more
    // button's height and the footer's height.
    const double width = tableView()->bounds().width();
    if (!footView_) {
        footView_ = View::create(QRectF(0, 0, width, kFooterWithMore));
        footView_->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    }
    // Without a model, the footer is sized as having no more pages.
    const bool hasMore = model_ && model_->moreCollectionCourse();
    if (auto more = footView_->viewWithTag(kMoreButtonTag)) {
        // The more button collapses to zero height when there is nothing more to load; clipping
        // hides its title then.
        Constraints::update(more,
                            [&](ConstraintMaker& make) { make.height().equalTo(hasMore ? Look::kMoreHeight : 0); });
        // The buttons take their frames now, not only at the next layout:
        // the list's footer is read as it is.
        footView_->setNeedsLayout();
        footView_->layoutIfNeeded();
    }
    // Only its size: where it lies is the table's business once it is the
    // table's footer (which takes a new height when set again).
    footView_->setFrame(
        QRectF(footView_->frame().topLeft(), QSizeF(width, hasMore ? kFooterWithMore : kFooterWithoutMore)));
    return footView_;
}

void KYHomeController::fillFooter() {
    // Runs once: a footer holding the more button's tag is already filled.
    if (footView_ && footView_->viewWithTag(kMoreButtonTag)) {
        return;
    }
    // footer() runs here before the buttons exist, so it cannot set the more button's height;
    // callers call footer() again afterwards for that.
    const auto footer = this->footer();
    auto more = View::create<Button>();
    more->setTag(kMoreButtonTag);
    more->setClipsToBounds(true);
    more->titleLabel()->setFont(Font::system(Look::kMoreFontSize));
    more->setTitleColor(colorWithHex(Look::kMoreColor));
    more->setTitleColor(colorWithHex(Look::kMoreColor), ControlState::Disabled);
    more->setTitle(kMoreTitle);
    // The disabled state, used while a page loads, shows the loading title and no arrow.
    more->setTitle(kLoadingMoreTitle, ControlState::Disabled);
    more->setImage(Image::named(QString::fromLatin1(Look::kMoreArrow)));
    more->setImage(Image(), ControlState::Disabled);
    more->setTitleEdgeInsets(EdgeInsets{0, Look::kMoreTitleInset, 0, 0});
    more->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { loadCollectionCourse(); });
    footer->addSubview(more);
    auto add = View::create<KYButton>(QRectF(0, 0, Look::kAddFavWidth, Look::kAddFavHeight));
    add->setButtonStyle(KYButtonStyleLargeOutlined);
    add->setTag(kAddFavButtonTag);
    add->setTitle(kAddFavTitle);
    add->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickAddFavButton(); });
    footer->addSubview(add);
    // Both in the middle: "more" (no height without more to load), then
    // the add button under it.
    Constraints::make(more, [](ConstraintMaker& make) {
        make.centerX().top().equalToSuperview();
        make.width().equalTo(Look::kMoreWidth);
        // Starts at zero height; the next footer() call sets the real height.
        make.height().equalTo(0.0);
    });
    Constraints::make(add, [&](ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.top().equalTo(more->bottom()).offset(Look::kAddFavGap);
        make.size().equalTo(QSizeF(Look::kAddFavWidth, Look::kAddFavHeight));
    });
}

void KYHomeController::fillFooterIfNear() {
    TableView& table = *tableView();
    // Nothing to do before the footer is the table's footer, or once it has its buttons.
    if (!footView_ || table.tableFooterView() != footView_ || footView_->viewWithTag(kMoreButtonTag)) {
        return;
    }
    // Where the footer starts, from the heights this screen gives the table
    // (the table itself knows only at its next layout).
    double top = table.tableHeaderView() ? table.tableHeaderView()->frame().height() : 0;
    // Adds up each section's header, rows and footer, as this controller reports them.
    for (int section = 0; section < SectionCount; ++section) {
        top += heightForHeaderInSection(table, section) + heightForFooterInSection(table, section);
        for (int row = 0, rows = numberOfRowsInSection(table, section); row < rows; ++row) {
            top += heightForRowAtIndexPath(table, IndexPath::forRow(row, section));
        }
    }
    const QRectF visible = table.bounds();
    // For a view scrolled to y 0 with height 600, if kFooterLeadScreens were 1, a footer starting
    // at 1100 lies within 600 + 600 = 1200 and is filled. One starting at 1300 waits for more
    // scrolling.
    if (top <= visible.bottom() + visible.height() * kFooterLeadScreens) {
        fillFooter();
        // footer() runs again to give the new more button its height.
        footer();
    }
}

void KYHomeController::reloadTable() {
    tableView()->reloadData();
    // A reload may shorten the content enough to bring the footer near.
    fillFooterIfNear();
}

// TableViewDataSource:

int KYHomeController::numberOfSections(TableView&) {
    return SectionCount;
}

const std::optional<KYHomeModel::Courses>& KYHomeController::expertRows() const {
    // A static empty optional lets the function return a reference even when there is no model.
    static const std::optional<KYHomeModel::Courses> none;
    return model_ ? model_->recommendCourse() : none;
}

int KYHomeController::expertRowCount() const {
    // Expert courses show only on today; other days get no rows, and with that no header.
    return isToday_ && expertRows() ? int(expertRows()->size()) : 0;
}

const KYHomeModel::Courses* KYHomeController::coursesOfSection(int section) const {
    // Gives the expert list on any day; callers check the row against the list's size.
    if (section == ExpertSection && expertRows()) {
        return &*expertRows();
    }
    if (section == CollectionSection && model_ && model_->collectionCourse()) {
        return &*model_->collectionCourse();
    }
    return nullptr;
}

int KYHomeController::numberOfRowsInSection(TableView&, int section) {
    switch (section) {
    case TaskSection: {
        const auto* tasks = currentDayTasks();
        // An empty or unloaded day has one row: the placeholder cell.
        return tasks && !tasks->empty() ? int(tasks->size()) : 1;
    }
    case ExpertSection:
        return expertRowCount();
    case CollectionSection:
        return model_ && model_->collectionCourse() ? int(model_->collectionCourse()->size()) : 0;
    default:
        return 0;
    }
}

std::shared_ptr<TableViewCell> KYHomeController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    const int row = indexPath.row;
    if (indexPath.section == TaskSection) {
        const auto* tasks = currentDayTasks();
        if (!tasks || tasks->empty() || row >= int(tasks->size())) {
            auto cell = KYHomeParentNoDataCell::cellWithTableView(table, indexPath);
            // The placeholder is told whether the day is past, the same test
            // didSelectRowAtIndexPath uses before opening the plan list.
            cell->setPass(calendarView()->isSelectedDatePass());
            return cell;
        }
        auto cell = KYHomeParentCell::cellWithTableView(table, indexPath);
        cell->setModel((*tasks)[size_t(row)]);
        // The last task hides its bottom border only when no expert rows follow it.
        cell->setHideBorderBottom(row == int(tasks->size()) - 1 && expertRowCount() == 0);
        return cell;
    }
    const KYHomeModel::Courses* courses = coursesOfSection(indexPath.section);
    if (!courses || row >= int(courses->size())) {
        // A plain cell for a row the lists no longer hold, so the table still gets a cell.
        return std::make_shared<TableViewCell>();
    }
    const auto& course = (*courses)[size_t(row)];
    // Non-single courses use the banner cell in either section. Single courses get the expert cell
    // or the collection class cell, by section.
    if (course->courseType() != KYCourseTypeSingle) {
        auto cell = KYHomeCollectImageCell::cellWithTableView(table, indexPath);
        cell->setModel(course);
        return cell;
    }
    if (indexPath.section == ExpertSection) {
        auto cell = KYHomeExpertViewCell::cellWithTableView(table, indexPath);
        cell->setModel(course);
        return cell;
    }
    auto cell = KYHomeCollectClassCell::cellWithTableView(table, indexPath);
    cell->setModel(course);
    return cell;
}

// TableViewDelegate:

double KYHomeController::heightForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    if (indexPath.section == TaskSection) {
        // Every task row, the placeholder included, has the same height.
        return kTaskRowHeight;
    }
    const KYHomeModel::Courses* courses = coursesOfSection(indexPath.section);
    if (!courses || indexPath.row >= int(courses->size())) {
        return kNothingHeight;
    }
    if ((*courses)[size_t(indexPath.row)]->courseType() != KYCourseTypeSingle) {
        // Banner rows scale with the table's width, as in bannerRowHeight.
        return bannerRowHeight(table.bounds().width());
    }
    return indexPath.section == ExpertSection ? kExpertRowHeight : kClassRowHeight;
}

double KYHomeController::heightForHeaderInSection(TableView&, int section) {
    switch (section) {
    case TaskSection:
        return kTaskHeaderHeight;
    case ExpertSection:
        // With no expert rows, the header takes the nothing height and has no view.
        return expertRowCount() > 0 ? kExpertHeaderHeight : kNothingHeight;
    case CollectionSection:
        return kCollectionHeaderHeight;
    default:
        return kNothingHeight;
    }
}

double KYHomeController::heightForFooterInSection(TableView&, int) {
    return kNothingHeight;
}

std::shared_ptr<View> KYHomeController::viewForHeaderInSection(TableView&, int section) {
    switch (section) {
    case TaskSection:
        return taskHeaderView();
    case ExpertSection:
        return expertRowCount() > 0 ? expertHeaderView() : nullptr;
    case CollectionSection:
        return collectionHeaderView();
    default:
        return nullptr;
    }
}

// KYCalendarViewDelegate:

void KYHomeController::KYCalendarView(::KYCalendarView&, Date, bool isToday) {
    // A date was selected. isToday_ decides the expert rows and the finish action, and the reload
    // shows that day's tasks.
    isToday_ = isToday;
    returnToday()->setHidden(isToday);
    reloadTable();
}

// A new week is shown; its first day's text is its key in taskSummary_.
void KYHomeController::KYCalendarView(::KYCalendarView& view, const KYCalendarWeek& modelArray, bool todaySelected) {
    returnToday()->setHidden(todaySelected);
    if (modelArray.empty()) {
        return;
    }
    const QString day = dayText(modelArray.front()->date());
    // count is checked first, so operator[] does not add an entry for an unloaded week.
    if (taskSummary_.count(day) && taskSummary_[day] == kLoadedMark) {
        view.reloadData();
        return;
    }
    loadWeek(modelArray.front()->date(), day);
}

// KYCalendarViewDataSource:

bool KYHomeController::taskExistInKYCalendarView(::KYCalendarView&, Date date) {
    // A day with a non-null entry counts as having tasks, even if that entry's list is empty.
    const auto found = taskDict_.find(dayText(date));
    return found != taskDict_.end() && found->second;
}

bool KYHomeController::taskFinishedInKYCalendarView(::KYCalendarView&, Date date) {
    // The day's own finished flag, as the answer gave it or as taskFinishNotification set it.
    const auto found = taskDict_.find(dayText(date));
    return found != taskDict_.end() && found->second && found->second->finished();
}

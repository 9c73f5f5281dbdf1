/*
 * Builds the settings list on top of KYProfileListController, with a sign-out button in the table
 * footer. The about row has a destination, so the base class opens it. Taps on the rating and
 * cache rows come back through didSelectRowWithoutDestination and are told apart by title. The
 * rating row exists only when storePageAddress() yields an https address, checked again when it is
 * tapped. Cache clearing holds clearing_ as an overlay with no request behind it.
 */
#include "accounts/KYSettingController.h"

#include "accounts/KYAboutController.h"
#include "accounts/KYAuthManager.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeUrl.h"
#include "controls/KYActionSheet.h"
#include "controls/KYButton.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"

#include <QUrl>

using namespace platform;

// "infoCell" is the reuse identifier the base class uses for its cells.
KYSettingController::KYSettingController() : KYProfileListController(QStringLiteral("infoCell")) {}

KYSettingController::~KYSettingController() = default;

std::shared_ptr<KYViewController> KYSettingController::initWithParams(const Json&) {
    return std::make_shared<KYSettingController>();
}

void KYSettingController::viewDidLoad() {
    KYProfileListController::viewDidLoad();
    setTitle(kTitle);
    tableView()->setTableFooterView(footView());
    setupUIData();
}

const std::shared_ptr<View>& KYSettingController::footView() {
    if (!footView_) {
        // Only the height matters here (200); the button is placed by constraints, not by this
        // frame.
        footView_ = View::create(QRectF(0, 0, 0, kFootHeight));
        auto button = View::create<KYButton>();
        button->setButtonStyle(KYButtonStyleLargeOutlined);
        button->setBackgroundColor(Color::clear());
        button->setTitle(kSignOutTitle);
        button->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { signOut(); });
        footView_->addSubview(button);
        Constraints::make(button, [](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            // With its top at 95 and a height of 40, the button spans 95 to 135 of the 200-tall
            // footer.
            make.top().equalToSuperview().offset(kButtonTop);
            make.size().equalTo(QSizeF(kButtonWidth, kButtonHeight));
        });
    }
    return footView_;
}

void KYSettingController::setupUIData() {
    KYProfileToolModel about;
    about.imageName = QStringLiteral("icon_about");
    about.title = kAboutTitle;
    about.destination = [] { return std::make_shared<KYAboutController>(); };
    KYProfileToolModel grade;
    grade.imageName = QStringLiteral("icon_grade");
    grade.title = kGradeTitle;
    KYProfileToolModel clean;
    clean.imageName = QStringLiteral("icon_clean");
    clean.title = kCleanTitle;
    // Without a store page to open, a rating row would do nothing at all.
    if (storePageAddress().isEmpty()) {
        setSections({{about, clean}});
    } else {
        setSections({{about, grade, clean}});
    }
}

QString KYSettingController::storePageAddress() {
    const Settings& settings = Settings::shared();
    const QString format = settings.string(kStorePageFormatSetting);
    const QString identifier = settings.string(kStoreIdentifierSetting);
    // Without "%1", arg() would leave the format unchanged and drop the identifier, so both parts
    // are required.
    if (!format.contains(QStringLiteral("%1")) || identifier.isEmpty()) {
        return {};
    }
    // StrictMode rejects malformed input instead of tolerantly correcting it.
    const QUrl address(format.arg(identifier), QUrl::StrictMode);
    // A valid URL is not enough: the scheme must be https and the host non-empty; anything else
    // yields an empty string.
    return address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty()
               ? address.toString()
               : QString();
}

void KYSettingController::gotoAppStore() {
    // Read again at tap time rather than kept from setupUIData; an empty result opens nothing.
    const QString address = storePageAddress();
    if (!address.isEmpty()) {
        KYSchemeUrl::sharedInstance().openOutsideApp(QUrl(address), *this);
    }
}

void KYSettingController::clearCache() {
    // No request: the overlay stays a moment for the person to see the clearing.
    if (!clearing_.hold()) {
        // When hold() returns false, nothing is cleared.
        return;
    }
    // The disk is cleared at once; the notice waits kClearDelay (1 s) regardless of how long this
    // takes.
    ImageLoader::shared().clearDisk();
    Scheduler::main().after(kClearDelay, owner(),
                            clearing_.done([this] { KYOutcome::success(kClearedNotice).show(*this); }));
}

void KYSettingController::signOut() {
    auto sheet = KYActionSheet::actionSheetWithTitle(kSignOutQuestion);
    // The confirm action captures nothing from the screen and calls the static logout directly.
    sheet->addAction(kConfirm, KYActionSheet::Style::Destructive, [] { KYAuthManager::logout(); });
    sheet->addAction(kCancel, KYActionSheet::Style::Cancel);
    presentViewController(sheet, true);
}

// KYProfileListController:

void KYSettingController::didSelectRowWithoutDestination(const IndexPath& indexPath) {
    // By the row's title: the rating row is not always there.
    const QString& title = sections().at(indexPath.section).at(indexPath.row).title;
    // Titles other than these two do nothing here.
    if (title == kGradeTitle) {
        gotoAppStore();
    } else if (title == kCleanTitle) {
        clearCache();
    }
}

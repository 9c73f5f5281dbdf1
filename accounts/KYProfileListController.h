#pragma once

#include "accounts/KYProfileToolModel.h"
#include "kit/KYTableViewController.h"

#include <QString>

#include <memory>
#include <vector>

// The base of the settings-like lists (the basic info, the personal page,
// settings, about): sections of KYProfileToolModel rows, 65-point rows,
// 10-point section headers and no footers. A tap on a row with a
// destination pushes it; any other row goes to didSelectRowWithoutDestination.
class KYProfileListController : public KYTableViewController {
public:
    using Sections = std::vector<std::vector<KYProfileToolModel>>;

    explicit KYProfileListController(QString cellIdentifier);
    ~KYProfileListController() override;

    const Sections& sections() const { return sections_; }
    void setSections(Sections sections) { sections_ = std::move(sections); }

    // ViewController:
    void viewDidLoad() override;
    // TableViewDataSource:
    int numberOfSections(platform::TableView&) override { return int(sections_.size()); }
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    // TableViewDelegate:
    double heightForHeaderInSection(platform::TableView&, int) override {
        return KYProfileToolModel::kSectionHeaderHeight;
    }
    double heightForFooterInSection(platform::TableView&, int) override { return KYProfileToolModel::kNoHeight; }
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

protected:
    // Whether the row shows the disclosure arrow; every row does unless a
    // list says otherwise.
    virtual KYProfileToolModel::Arrow arrowAt(const platform::IndexPath&) const {
        return KYProfileToolModel::Arrow::Shown;
    }
    virtual void didSelectRowWithoutDestination(const platform::IndexPath&) {}

private:
    QString cellIdentifier_;
    Sections sections_;
};

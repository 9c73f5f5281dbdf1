#pragma once

#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class Label;
}

class KYClassInfoRecordModel;

// One row of a class's finish records, 73 high: an accent badge with the
// day, "第N次" (the newest row counts highest), the minutes and who did it,
// joined to the rows above and below by a thin accent line through the
// badges. The host sets the count, then the model.
class KYClassFinishRecordCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("finishRecordCell");
    static inline const QString kTimesFormat = QStringLiteral("第%1次");

    // From the table's pool or new; remembers its index path.
    static std::shared_ptr<KYClassFinishRecordCell> cellWithTableView(platform::TableView& tableView,
                                                                      const platform::IndexPath& indexPath);

    explicit KYClassFinishRecordCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                     const QString& reuseIdentifier = kReuseIdentifier);
    ~KYClassFinishRecordCell() override;

    const platform::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const platform::IndexPath& indexPath) { indexPath_ = indexPath; }
    quint64 count() const { return count_; }
    void setCount(quint64 count) { count_ = count; }
    const std::shared_ptr<KYClassInfoRecordModel>& model() const { return model_; }
    // Reads the count and the index path.
    void setModel(std::shared_ptr<KYClassInfoRecordModel> model);

    const std::shared_ptr<platform::View>& circleView() const { return circleView_; }
    const std::shared_ptr<platform::Label>& classLabel() const { return classLabel_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<platform::Label>& rightLabel() const { return rightLabel_; }
    const std::shared_ptr<platform::View>& topLine() const { return topLine_; }
    const std::shared_ptr<platform::View>& underLine() const { return underLine_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }

    // View:
    void layoutSubviews() override;

private:
    void configUI();

    platform::IndexPath indexPath_;
    quint64 count_ = 0;
    std::shared_ptr<KYClassInfoRecordModel> model_;
    std::shared_ptr<platform::View> circleView_;
    std::shared_ptr<platform::Label> classLabel_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> detailLabel_;
    std::shared_ptr<platform::Label> rightLabel_;
    std::shared_ptr<platform::View> topLine_;
    std::shared_ptr<platform::View> underLine_;
    std::shared_ptr<platform::View> line_;
};

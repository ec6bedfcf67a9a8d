#include "sync/ui/CloudConflictsDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/core/LangTexts.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/MainForm.h"

namespace
{
constexpr int TitleText = /*lang*/ 4355;
constexpr int ColumnsText = /*lang*/ 4356;
constexpr int CloseText = /*lang*/ 41;
constexpr int PasswordsText = /*lang*/ 128;
constexpr int GroupsText = /*lang*/ 220;

// The kind as the user knows it: the merge's noun for the others.
QString KindText(const QString& Noun)
{
  if (Noun == QLatin1String("PassEntry"))
    return GetLangStr(PasswordsText);
  if (Noun == QLatin1String("PassGroup"))
    return GetLangStr(GroupsText);
  return Noun;
}
}

TCloudConflictsDialog::TCloudConflictsDialog(const QString& Profile, const std::vector<TCloudChange>& Conflicts,
                                             QWidget* owner)
  : QDialog(owner)
{
  setObjectName("CloudConflictsDialog");
  setWindowTitle(GetLangStr(TitleText).replace(QLatin1String("%s"), Profile));
  ConflictsVT = new QTreeWidget(this);
  ConflictsVT->setObjectName("ConflictsVT");
  ConflictsVT->setRootIsDecorated(false);
  ConflictsVT->setColumnCount(3);
  QStringList Captions;
  for (int I = 0; I < 3; ++I)
    Captions << GetLangSubStr(ColumnsText, I);
  ConflictsVT->setHeaderLabels(Captions);
  for (const TCloudChange& Conflict : Conflicts)
    new QTreeWidgetItem(ConflictsVT, {KindText(Conflict.Noun), Conflict.Title, Conflict.Detail});
  ConflictsVT->header()->setStretchLastSection(true);
  for (int I = 0; I < 2; ++I)
    ConflictsVT->resizeColumnToContents(I);
  CloseBtn = new QPushButton(GetLangStr(CloseText), this);
  CloseBtn->setObjectName("CloseBtn");
  CloseBtn->setDefault(true);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  auto* Layout = new QVBoxLayout(this);
  const int Margin = DialogLayout::Margin();
  Layout->setContentsMargins(Margin, Margin, Margin, Margin);
  Layout->addWidget(ConflictsVT, 1);
  Layout->addSpacing(DialogLayout::Gap());
  Layout->addLayout(DialogLayout::ButtonRow({CloseBtn}));
  resize(SPix(this, 560), SPix(this, 320));
}

void ShowCloudConflicts(const QString& Profile, const std::vector<TCloudChange>& Conflicts)
{
  auto* Dialog = new TCloudConflictsDialog(Profile, Conflicts, ApplicationMainForm());
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  Dialog->show();
}

/*
 * Builds the Qt dialogs that several editors share: model and version selection, three list
 * selections, parameter, ID, step number, step timer and comment entry, and a key help window.
 * Each dialog takes its list contents, initial texts and OK checks from the widget-free functions
 * in dialog_checks. A refused entry is shown through model::Prompt as a warning with an OK button,
 * and the dialog stays open. Results are kept in members, or written into the DialogExchange
 * passed in, and dialogExchange returns one exchange shared by the whole process. Dialogs and
 * widgets carry fixed numeric object names.
 */
#include "shared_dialogs.h"

#include "text_codec.h"
#include "typed_text.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kravin::editors {

namespace {

using res::Language;

QString okText(Language l) { return res::qtext(l, "OK", "OK"); }
QString cancelText(Language l) { return res::qtext(l, "Cancel", "キャンセル"); }

// OK and Cancel buttons wired to accept and reject, with the given object names.
QHBoxLayout* buttonRow(QDialog* d, Language l, const QString& okName, const QString& cancelName,
                       const QString& okLabel = {})
{
    auto* row = new QHBoxLayout;
    // An empty okLabel keeps the localized "OK".
    auto* ok = new QPushButton(okLabel.isEmpty() ? okText(l) : okLabel, d);
    auto* cancel = new QPushButton(cancelText(l), d);
    ok->setObjectName(okName);
    cancel->setObjectName(cancelName);
    // OK is the default button, so Return accepts the dialog.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void fillList(QListWidget* list, const std::vector<std::string>& lines)
{
    list->clear();
    // Lines are held as CP932 and decoded only for display.
    for (const std::string& s : lines) list->addItem(model::cp932ToQString(s));
}

std::string selectedLine(const QListWidget* list, const std::vector<std::string>& lines)
{
    const int row = list->currentRow();
    // No current row, or a row past the stored lines, gives an empty string.
    return row >= 0 && row < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row)] : std::string();
}

// An edit whose text is not selected when it gets the focus.
class DeselectOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The deselect is queued until the focus event has been handled, so it acts on the
        // selection that focusing leaves; the event itself still goes on.
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->deselect(); });
        return false;
    }
};

// The filter is parented to the edit and is deleted with it.
void dropSelectionOnFocus(QLineEdit* edit) { edit->installEventFilter(new DeselectOnFocus(edit)); }

// The operand shown on opening: selected, so that what is typed replaces it,
// unless it is a digit already typed, which the next ones follow.
void selectOnOpening(QLineEdit* edit, bool typedDigit)
{
    // When typedDigit is true the text is left unselected at every focus-in; otherwise it is
    // selected once, now.
    if (typedDigit)
        dropSelectionOnFocus(edit);
    else
        edit->selectAll();
}

void showMessage(model::Prompt& prompt, int id)
{
    // Check messages take no arguments.
    prompt.message(id, {}, model::Buttons::Ok, model::Icon::Warning);
}

}  // namespace

DialogExchange& dialogExchange()
{
    // A function-local static: created on first use and shared by every caller.
    static DialogExchange exchange;
    return exchange;
}

// ---- Model Selection ----

ModelSelectDialog::ModelSelectDialog(const model::CardKindMasters& masters, const model::SystemConfigTables& tables,
                                     int station, int card, res::Language language, QWidget* parent)
    : QDialog(parent), master_(card > 0 ? &masters.card : &masters.station), id_(138)
{
    // master_ points at the card master for card > 0, as buildModelList does, so modelChanged
    // reads the same table.
    build(language);
    const ModelList list = buildModelList(masters, tables, station, card);
    fillList(models_, list.models);
    fillList(versions_, list.versions);
    // A line of -1 leaves the list without a current row.
    models_->setCurrentRow(list.modelLine);
    versions_->setCurrentRow(list.versionLine);
    // Connected only after the initial rows are set, so modelChanged does not replace the stored
    // version line with row 0.
    connect(models_, &QListWidget::currentRowChanged, this, &ModelSelectDialog::modelChanged);
}

ModelSelectDialog::ModelSelectDialog(int targetStation, int targetCardIndex, DialogExchange& exchange,
                                     res::Language language, QWidget* parent)
    : QDialog(parent), id_(178)
{
    // Only the target is recorded here; the card index is stored plus one, since card 0 stands for
    // the station. The lists are not filled in this form.
    exchange.targetCard = targetCardIndex + 1;
    exchange.targetStation = targetStation;
    build(language);
}

void ModelSelectDialog::build(res::Language l)
{
    // id_ decides both the object name and which button row is built.
    setObjectName(QStringLiteral("IDD_%1").arg(id_));
    setWindowTitle(res::qtext(l, "Model Selection", "機種選択"));
    models_ = new QListWidget(this);
    versions_ = new QListWidget(this);
    models_->setObjectName(QStringLiteral("1003"));
    versions_->setObjectName(QStringLiteral("1004"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(res::qtext(l, "Model Name", "機種名"), this), 0, 0);
    grid->addWidget(new QLabel(res::qtext(l, "Version", "バージョン"), this), 0, 1);
    grid->addWidget(models_, 1, 0);
    grid->addWidget(versions_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    // Form 138 names its buttons 1098 and 1066; the other form names them IDOK and IDCANCEL and
    // labels OK as Fix.
    if (id_ == 138)
        layout->addLayout(buttonRow(this, l, QStringLiteral("1098"), QStringLiteral("1066")));
    else
        layout->addLayout(buttonRow(this, l, QStringLiteral("IDOK"), QStringLiteral("IDCANCEL"), res::qtext(l, "Fix", "確定")));
    // A double-click in either list accepts with the current rows.
    connect(models_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(versions_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void ModelSelectDialog::modelChanged()
{
    // Without a master there are no versions to look up.
    if (!master_) return;
    const QListWidgetItem* item = models_->currentItem();
    // The shown name is encoded back to CP932 so that it compares with the master's names.
    const std::string name = item ? model::qstringToCp932(item->text()) : std::string();
    fillList(versions_, versionsOfModel(*master_, name));
    // A newly chosen model always starts at its first version, or at no row when it has none.
    versions_->setCurrentRow(versions_->count() > 0 ? 0 : -1);
}

void ModelSelectDialog::accept()
{
    // A list with no current item gives an empty string.
    auto text = [](const QListWidget* list) {
        const QListWidgetItem* item = list->currentItem();
        return item ? model::qstringToCp932(item->text()) : std::string();
    };
    model_ = text(models_);
    version_ = text(versions_);
    QDialog::accept();
}

// ---- List selections ----

const std::array<const char*, 17> ListSelectDialog::kRnh6TypeCodes{
    "A1", "A2", "C1", "C2", "C3", "C4", "E1", "E2", "G1", "H2", "J2", "M1", "P1", "R1", "S1", "S2", "U1"};

ListSelectDialog::ListSelectDialog(Kind kind, std::vector<std::string> lines, int initial, res::Language l,
                                   QWidget* parent)
    : QDialog(parent), kind_(kind), lines_(std::move(lines)), list_(new QListWidget(this))
{
    // The card type list ignores the lines passed in and always shows the fixed type codes.
    if (kind == Kind::CardType) lines_.assign(kRnh6TypeCodes.begin(), kRnh6TypeCodes.end());
    setObjectName(QStringLiteral("IDD_%1").arg(dialogId()));
    list_->setObjectName(QStringLiteral("1003"));
    QString title, caption;
    switch (kind) {
    case Kind::CardName:
        title = res::qtext(l, "Select Card Name", "カード名選択");
        caption = res::qtext(l, "Selectable Card Name", "選択可能なカード名");
        break;
    case Kind::CardType:
        title = res::qtext(l, "Select RNH6 Type", "RNH6タイプ選択");
        caption = res::qtext(l, "Selectable Type", "選択可能なタイプ");
        break;
    case Kind::Function:
        title = res::qtext(l, "Select Function", "機能選択");
        caption = res::qtext(l, "Selectable Function", "選択可能な機能");
        break;
    }
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(caption, this));
    layout->addWidget(list_);
    if (kind == Kind::CardName) {
        // Fix at (10, client height - 35) and Cancel at (120, ...), both 100 x 30.
        layout->setContentsMargins(10, layout->contentsMargins().top(), layout->contentsMargins().right(), 5);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* ok = new QPushButton(res::qtext(l, "Fix", "確定"), this);
        auto* cancel = new QPushButton(cancelText(l), this);
        ok->setObjectName(QStringLiteral("IDOK"));
        cancel->setObjectName(QStringLiteral("IDCANCEL"));
        for (QPushButton* b : {ok, cancel}) {
            b->setFixedSize(100, 30);
            row->addWidget(b);
        }
        // The stretch after the buttons keeps them at the left.
        row->addStretch();
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        layout->addLayout(row);
    } else
        layout->addLayout(buttonRow(this, l, QStringLiteral("1098"), QStringLiteral("1066")));
    fillList(list_, lines_);
    // Only the function list honours initial; the other lists open on their first line.
    if (kind != Kind::Function) initial = 0;
    if (initial < 0 || initial >= list_->count()) initial = list_->count() > 0 ? 0 : -1;
    list_->setCurrentRow(initial);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int ListSelectDialog::dialogId() const
{
    switch (kind_) {
    case Kind::CardName: return 156;
    case Kind::CardType: return 148;
    case Kind::Function: return 142;
    }
    return 0;
}

void ListSelectDialog::accept()
{
    const int row = list_->currentRow();
    // index_ is -1 when no row is selected, and line_ is then empty.
    index_ = row >= 0 && row < static_cast<int>(lines_.size()) ? row : -1;
    line_ = selectedLine(list_, lines_);
    QDialog::accept();
}

// ---- Enter Parameter ----

ParamInputDialog::ParamInputDialog(DialogExchange& exchange, model::Prompt& prompt, res::Language l, Browse browse,
                                   QWidget* parent)
    : QDialog(parent),
      ex_(exchange),
      prompt_(prompt),
      browseFn_(std::move(browse)),
      label_(new QLabel(this)),
      edit_(new QLineEdit(this)),
      browse_(new QPushButton(res::qtext(l, "Browse", "参照"), this))
{
    setObjectName(QStringLiteral("IDD_150"));
    setWindowTitle(res::qtext(l, "Enter Parameter ", "パラメータ入力 "));
    label_->setObjectName(QStringLiteral("1069"));
    edit_->setObjectName(QStringLiteral("1000"));
    browse_->setObjectName(QStringLiteral("1098"));
    // Four characters at most, matching checkParamEntry's limit.
    edit_->setMaxLength(4);
    const int labelId = paramLabelId(ex_.paramKind);
    label_->setText(labelId ? res::qmessage(labelId, l) : res::qtext(l, "Discrete Signal Number", "接点信号番号"));
    // Browse is disabled for kind 7, whose entry is checked as a jump destination rather than read
    // as a contact.
    browse_->setEnabled(ex_.paramKind != 7);
    // Return confirms the entry even after a click on Browse.
    browse_->setAutoDefault(false);
    edit_->setText(QString::fromStdString(paramInitialText(ex_.paramValue)));
    // Values of 10000 or more open with their last four digits unselected.
    selectOnOpening(edit_, paramDropsSelection(ex_.paramValue));
    connect(browse_, &QPushButton::clicked, this, &ParamInputDialog::onBrowse);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(label_);
    row->addWidget(edit_);
    row->addWidget(browse_);
    layout->addLayout(row);
    layout->addLayout(buttonRow(this, l, QStringLiteral("IDOK"), QStringLiteral("IDCANCEL")));
}

void ParamInputDialog::onBrowse()
{
    // The typed text is parsed into group and item and written to the exchange before they are
    // passed to browse.
    const ContactRef c = contactOfParam(edit_->text().toStdString());
    ex_.contactGroup = c.group;
    ex_.contactItem = c.item;
    // The edit changes only when browse returns true, and then shows the exchange's group and item
    // as GGII.
    if (browseFn_ && browseFn_(ex_.contactGroup, ex_.contactItem))
        edit_->setText(QString::fromStdString(paramTextOfContact({ex_.contactGroup, ex_.contactItem})));
}

void ParamInputDialog::accept()
{
    const std::string typed = edit_->text().toStdString();
    // A refused entry shows its message and keeps the dialog open with the text as typed.
    if (const int id = checkParamEntry(typed, ex_.paramKind)) {
        showMessage(prompt_, id);
        return;
    }
    // text_ holds the text exactly as typed, unpadded.
    text_ = typed;
    QDialog::accept();
}

// ---- ID INPUT ----

IdInputDialog::IdInputDialog(DialogExchange& exchange, model::Prompt& prompt, res::Language l,
                             const std::string& initial, QWidget* parent)
    : QDialog(parent), ex_(exchange), prompt_(prompt), edit_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("IDD_212"));
    setWindowTitle(res::qtext(l, "ID INPUT", "ID入力"));
    edit_->setObjectName(QStringLiteral("1000"));
    edit_->setMaxLength(4);
    edit_->setText(QString::fromStdString(initial));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(res::qtext(l, "Please enter ID", "IDを入力してください"), this));
    layout->addWidget(edit_);
    layout->addLayout(buttonRow(this, l, QStringLiteral("IDOK"), QStringLiteral("IDCANCEL")));
}

void IdInputDialog::accept()
{
    // When TypedCp932 gives no value, the dialog stays open.
    const std::optional<std::string> typed = model::TypedCp932(prompt_, edit_->text().toStdString());
    if (!typed) return;
    // checkIdEntry writes the first four characters into ex_.unitIdBuffer whether or not it
    // accepts the length.
    if (const int id = checkIdEntry(*typed, ex_.unitIdBuffer)) {
        showMessage(prompt_, id);
        return;
    }
    QDialog::accept();
}

// ---- Enter Step Number ----

StepNoInputDialog::StepNoInputDialog(const DialogExchange& exchange, model::Prompt& prompt, res::Language l,
                                     QWidget* parent)
    : QDialog(parent), value_(exchange.stepNoValue), prompt_(prompt), edit_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("IDD_151"));
    setWindowTitle(res::qtext(l, "Enter Step Number", "ステップ番号入力"));
    edit_->setObjectName(QStringLiteral("1000"));
    edit_->setMaxLength(2);
    edit_->setText(QString::fromStdString(stepNoInitialText(value_)));
    // Values of 100 or more open with their last two digits unselected.
    selectOnOpening(edit_, stepNoDropsSelection(value_));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(res::qtext(l, "Step Number", "ステップ番号"), this));
    row->addWidget(edit_);
    layout->addLayout(row);
    layout->addLayout(buttonRow(this, l, QStringLiteral("IDOK"), QStringLiteral("IDCANCEL")));
}

void StepNoInputDialog::accept()
{
    const std::string typed = edit_->text().toStdString();
    if (const int id = checkStepNoEntry(typed)) {
        showMessage(prompt_, id);
        return;
    }
    text_ = typed;
    QDialog::accept();
}

// ---- Enter Step Timer ----

StepTimerDialog::StepTimerDialog(int cellValue, model::Prompt& prompt, res::Language l, QWidget* parent)
    : QDialog(parent),
      prompt_(prompt),
      onDelay_(new QRadioButton(res::qtext(l, "On Delay Timer", "オンディレイタイマ"), this)),
      monitor_(new QRadioButton(res::qtext(l, "Step Monitor Timer", "ステップ監視タイマ"), this)),
      spin_(new IntegerUpDown(0, kStepTimerSeconds, this))
{
    setObjectName(QStringLiteral("IDD_152"));
    setWindowTitle(res::qtext(l, "Enter Step Timer", "ステップタイマ入力"));
    onDelay_->setObjectName(QStringLiteral("1005"));
    monitor_->setObjectName(QStringLiteral("1006"));
    spin_->setObjectName(QStringLiteral("1000"));
    auto* group = new QButtonGroup(this);
    // The group makes the two radio buttons exclusive; their ids 0 and 1 equal the timer kinds.
    group->addButton(onDelay_, 0);
    group->addButton(monitor_, 1);
    // A cell that holds no step code opens as on-delay, 0 seconds.
    const StepTimer t = stepTimerOfCell(cellValue);
    seconds_ = t.seconds;
    kind_ = t.kind;
    (kind_ == 1 ? monitor_ : onDelay_)->setChecked(true);
    spin_->setValue(seconds_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(onDelay_);
    layout->addWidget(monitor_);
    auto* row = new QHBoxLayout;
    row->addWidget(spin_);
    row->addWidget(new QLabel(res::qtext(l, "Sec.", "秒"), this));
    layout->addLayout(row);
    layout->addLayout(buttonRow(this, l, QStringLiteral("IDOK"), QStringLiteral("IDCANCEL")));
    // The seconds have the focus and open selected, as the other operands do: what is typed replaces them.
    spin_->setFocus();
    spin_->selectAll();
}

void StepTimerDialog::accept()
{
    // Non-numeric or out-of-range seconds show the warning, with 0 and 999 in the range message,
    // and keep the dialog open.
    const std::optional<int> seconds = takeIntegerEntry(prompt_, spin_->text().toStdString(), 0, kStepTimerSeconds);
    if (!seconds) {
        // Focus and selection return to the seconds, so that what is typed next replaces them.
        spin_->setFocus();
        spin_->selectAll();
        return;
    }
    seconds_ = *seconds;
    // The kind is read from the radio buttons only on a successful OK; otherwise seconds_ and
    // kind_ keep their opening values.
    kind_ = monitor_->isChecked() ? 1 : 0;
    QDialog::accept();
}

// ---- Enter Comment ----

EnterCommentDialog::EnterCommentDialog(const std::string& cp932, model::Prompt& prompt, res::Language l,
                                       QWidget* parent)
    : QDialog(parent), prompt_(prompt), edit_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("IDD_153"));
    setWindowTitle(res::qtext(l, "Enter Comment", "コメント入力"));
    edit_->setObjectName(QStringLiteral("1000"));
    // setMaxLength counts characters while the validator counts CP932 bytes, so ten double-byte
    // characters already fill the 20 bytes.
    edit_->setMaxLength(static_cast<int>(kCommentBytes));
    edit_->setValidator(new Cp932Limit(kCommentBytes, edit_));
    // The stored comment is cut to 20 bytes before it is shown, so that it is within the
    // validator's limit.
    edit_->setText(model::cp932ToQString(fitComment(cp932)));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(res::qtext(l, "Comment", "コメント"), this));
    row->addWidget(edit_);
    layout->addLayout(row);
    layout->addLayout(buttonRow(this, l, QStringLiteral("IDOK"), QStringLiteral("IDCANCEL")));
}

void EnterCommentDialog::accept()
{
    const std::optional<std::string> typed = model::TypedCp932(prompt_, edit_->text().toStdString());
    if (!typed) return;
    // fitComment cuts the result to 20 bytes, whatever the edit held.
    comment_ = fitComment(*typed);
    QDialog::accept();
}

// ---- Ladder keys ----

LadderKeyHelpDialog::LadderKeyHelpDialog(res::Language l, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_154"));
    // Modeless and not deleted on close, so the same window can be shown again.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(res::qtext(l, "Ladder Operation Key Explanation", "ラダー操作キー説明"));
    auto* grid = new QGridLayout;
    int row = 0;
    for (const KeyHelpLine& line : kLadderKeyHelp) {
        // Labels and keys are UTF-8 literals, and the label is chosen by language.
        const QString label = QString::fromUtf8(l == Language::Japanese ? line.labelJa : line.label);
        grid->addWidget(new QLabel(label + QStringLiteral(" ............"), this), row, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(line.keys), this), row, 1);
        ++row;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* close = new QPushButton(res::qtext(l, "Close", "閉じる"), this);
    close->setObjectName(QStringLiteral("IDOK"));
    close->setDefault(true);
    // Close accepts the dialog rather than rejecting it.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

}  // namespace kravin::editors

/*
 * Implements a tree of items and the actions that list, rename, delete, copy and save them,
 * leaving storage work to overridable methods such as doReload and doSave. A public call such as
 * Rename or Load builds an action and passes it to submit, which runs it at once or queues it on
 * the executor. An action advances in rounds: run() executes its step or the next waiting
 * sub-action, finishRound() settles the state, and a step that answered Continue gets another call
 * once its sub-actions are done. Storage work stays on the thread that runs the action, while
 * merging a listing and linking new children go through onMainThread.
 */
#include "projects/fstree.h"

#include "projects/fsexecutor.h"
#include "projects/log.h"

#include <QCoreApplication>
#include <QSet>
#include <QUuid>

namespace tessellon {

// ---------------------------------------------------------------------------------------------
// Shared lists and texts

TFSActionHandlers &fsGlobalHandlers()
{
    // A function-local static is built on first use and its construction is thread-safe, so
    // listeners can be added during start-up without depending on the order in which other statics
    // are built.
    static TFSActionHandlers handlers;
    return handlers;
}

TFSActionHandlers &fsQueueHandlers()
{
    static TFSActionHandlers handlers;
    return handlers;
}

namespace {

QString tr(const char *text)
{
    // Texts are looked up under the context "TFSTree", so translations must be filed under that
    // name. Without a match the English source text is returned.
    return QCoreApplication::translate("TFSTree", text);
}

// Guards the two question functions below. The flag after them is atomic instead, so
// isQuestionShowing() can be polled without waiting for this lock.
std::mutex s_questionLock;
TFSQuestions::ReplaceQuestion s_replaceQuestion;
TFSQuestions::CreateQuestion s_createQuestion;
std::atomic<bool> s_questionShowing{false};

std::mutex s_iconLock;
std::function<void(const TFSBaseItemPtr &)> s_iconRequester;

// Sets the question flag for the lifetime of the object.
struct QuestionShowing
{
    QuestionShowing() { s_questionShowing.store(true); }
    // The destructor also runs while an exception unwinds, so a question that throws does not
    // leave the flag set.
    ~QuestionShowing() { s_questionShowing.store(false); }
};

} // namespace

// The base class gets the text as UTF-8 for what(), while the QString members keep the class and
// message so that run() can store both without a conversion.
TFSError::TFSError(const QString &errorClass, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_errorClass(errorClass)
    , m_message(message)
{
}

namespace fstexts {
QString loadingFolderContent()
{
    return tr("Loading folder content...");
}
QString replaceQuestion(const QString &existing, const QString &incoming)
{
    // Both names go into a single arg() call, which fills the two places in one pass. With chained
    // calls a file really named "%2.txt" would have its own "%2" replaced by the second name.
    return tr("File \"%1\" already exists. Do you want to replace it with \"%2\"?")
        .arg(existing, incoming);
}
QString createQuestion(const QString &name)
{
    return tr("File \"%1\" already exists. Do you want to create new?").arg(name);
}
} // namespace fstexts

// Returns an empty string for a valid name and the text to show otherwise. The rename and create
// actions call it before they touch storage and turn a non-empty result into an EFSInvalidName
// error.
QString checkItemName(const QString &name)
{
    // Trimming is for the test alone: a name of blanks is refused, but " a " passes and keeps its
    // spaces.
    if (name.trimmed().isEmpty())
        return tr("The name must not be empty.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return tr("\"%1\" is not a valid name.").arg(name);
    // A zero character is taken out of the quoted name, so that it does not end up in the
    // displayed message.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return tr("The name \"%1\" must not contain \"/\".").arg(QString(name).remove(QChar(0)));
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Listener lists

int TFSActionHandlers::add(TFSActionHandler handler, QObject *context)
{
    // An empty handler is not stored and gets the id 0.
    if (!handler)
        return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    const int id = m_nextId++;
    // hasContext is stored beside the QPointer because the pointer turns null when its object is
    // destroyed. The null alone could not tell a handler whose context is gone, which must be
    // skipped, from one added without a context, which must still be called.
    m_entries.append(Entry{id, std::move(handler), QPointer<QObject>(context), context != nullptr});
    return id;
}

// An id that is not in the list is ignored, so removing a handler twice does no harm.
void TFSActionHandlers::remove(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id) {
            m_entries.removeAt(i);
            return;
        }
    }
}

// Entries whose context object has been destroyed still count, since tell() skips them without
// removing them.
int TFSActionHandlers::count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_entries.size());
}

void TFSActionHandlers::tell(const TFSActionPtr &action) const
{
    if (TFSActionExecutor::isShuttingDown())
        return;
    // The list is copied under the lock and the handlers run after it is released, so a handler
    // may add or remove handlers without a deadlock. The price is that a handler removed while a
    // tell is under way can still be called from the copy.
    QList<Entry> entries;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        entries = m_entries;
    }
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.hasContext && !entry.context)
            continue;
        try {
            entry.handler(action);
        } catch (...) {
            // One failing listener must not keep the others from hearing of the action.
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Questions

void TFSQuestions::setReplaceQuestion(ReplaceQuestion question)
{
    std::lock_guard<std::mutex> guard(s_questionLock);
    s_replaceQuestion = std::move(question);
}

void TFSQuestions::setCreateQuestion(CreateQuestion question)
{
    std::lock_guard<std::mutex> guard(s_questionLock);
    s_createQuestion = std::move(question);
}

bool TFSQuestions::isQuestionShowing()
{
    return s_questionShowing.load();
}

TFSClashAnswer TFSQuestions::askReplace(const QString &existing, const QString &incoming)
{
    ReplaceQuestion question;
    {
        std::lock_guard<std::mutex> guard(s_questionLock);
        question = s_replaceQuestion;
    }
    // With no question installed nobody can agree to an overwrite, so the answer is No and the
    // existing file is kept.
    if (!question)
        return TFSClashAnswer::No;
    QuestionShowing showing;
    return question(fstexts::replaceQuestion(existing, incoming), existing, incoming);
}

bool TFSQuestions::askCreate(const QString &name)
{
    CreateQuestion question;
    {
        std::lock_guard<std::mutex> guard(s_questionLock);
        question = s_createQuestion;
    }
    // As in askReplace, no installed question counts as a refusal; TFSActionCreateFile then fails
    // without creating anything.
    if (!question)
        return false;
    QuestionShowing showing;
    return question(fstexts::createQuestion(name), name);
}

// ---------------------------------------------------------------------------------------------
// TFSBaseItem

TFSBaseItem::TFSBaseItem(bool background)
    : m_background(background)
{
}

TFSBaseItem::~TFSBaseItem() = default;

bool TFSBaseItem::HasChildren()
{
    // The child list counts only once the item is Loaded. Before that it may hold nothing or just
    // the loading placeholder, so the subclass is asked instead.
    if (GetLoadState() == TFSLoadState::Loaded)
        return GetChildCount() > 0;
    return hasChildrenUnloaded();
}

int TFSBaseItem::GetChildCount() const
{
    std::lock_guard<std::mutex> guard(m_childrenLock);
    return int(m_children.size());
}

TFSBaseItemPtr TFSBaseItem::GetChild(int index) const
{
    std::lock_guard<std::mutex> guard(m_childrenLock);
    // An index outside the list gives null rather than an error. DeleteChild relies on this when
    // its index no longer fits.
    if (index < 0 || index >= m_children.size())
        return nullptr;
    return m_children.at(index);
}

// Returns a copy, so callers can loop over it without holding the lock, and the loop is not
// disturbed when the real list changes meanwhile.
QList<TFSBaseItemPtr> TFSBaseItem::children() const
{
    std::lock_guard<std::mutex> guard(m_childrenLock);
    return m_children;
}

QString TFSBaseItem::GetId()
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    // The id is made on the first request and then stays the same, unless setId replaces it.
    // Setting an empty id makes the next call create a new one. If no UUID can be made, the
    // current time in milliseconds is used.
    if (m_id.isEmpty()) {
        const QUuid uuid = QUuid::createUuid();
        m_id = uuid.isNull() ? QString::number(QDateTime::currentMSecsSinceEpoch())
                             : uuid.toString(QUuid::WithBraces).toUpper();
    }
    return m_id;
}

void TFSBaseItem::setId(const QString &id)
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_id = id;
}

int TFSBaseItem::GetImageIndex() const
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_imageIndex;
}

void TFSBaseItem::SetImageIndex(int index)
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_imageIndex = index;
}

int TFSBaseItem::GetOpenImageIndex() const
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_openImageIndex;
}

void TFSBaseItem::SetOpenImageIndex(int index)
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_openImageIndex = index;
}

void TFSBaseItem::setIconRequester(std::function<void(const TFSBaseItemPtr &)> requester)
{
    std::lock_guard<std::mutex> guard(s_iconLock);
    s_iconRequester = std::move(requester);
}

void TFSBaseItem::RequestIcon()
{
    // The function is copied out first, so the icon lock is not held while it runs and it may
    // itself set another requester.
    std::function<void(const TFSBaseItemPtr &)> requester;
    {
        std::lock_guard<std::mutex> guard(s_iconLock);
        requester = s_iconRequester;
    }
    if (requester)
        requester(shared_from_this());
}

int TFSBaseItem::GetDropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item,
                                int /*index*/)
{
    // An item cannot be dropped on nothing, on itself or into something it contains; the last case
    // would make the tree a loop.
    if (!item || item.get() == this || item->Contains(shared_from_this()))
        return fsdeNone;
    int effects = dropEffects(sourceParent, item);
    // Within one parent a copy would be a duplicate link, so the copy bit is removed. For example,
    // a virtual folder that allows copy and move for an item of its own is left with move, which
    // is how items are reordered.
    if (sourceParent.get() == this)
        effects &= ~fsdeCopy;
    return effects;
}

TFSActionPtr TFSBaseItem::DragDrop(const TFSBaseItemPtr &sourceParent,
                                   const TFSBaseItemPtr &item, int kind, int index,
                                   const TFSActionHandler &handler, TFSRunMode mode)
{
    auto action = std::make_shared<TFSActionDragDrop>(shared_from_this(), sourceParent, item,
                                                      kind, index);
    return submit(action, handler, mode);
}

bool TFSBaseItem::Contains(const TFSBaseItemPtr &item) const
{
    if (!item)
        return false;
    // Looks at the direct children and descends through virtual ones, so an item inside nested
    // virtual folders is found, but the contents of a non-virtual child are not searched. Working
    // on a copy means that no child-list lock is held during the descent.
    const QList<TFSBaseItemPtr> list = children();
    for (const TFSBaseItemPtr &child : list) {
        if (child == item)
            return true;
        if (child->isVirtual() && child->Contains(item))
            return true;
    }
    return false;
}

TFSActionPtr TFSBaseItem::DeleteChild(int index, const TFSActionHandler &handler,
                                      TFSRunMode mode)
{
    const TFSBaseItemPtr child = GetChild(index);
    if (!child)
        return nullptr;
    // Removing a link from a virtual folder or taking away the placeholder needs no storage work,
    // so the requested mode is overridden. TFSVirtualItem::doDrop depends on the result being
    // ready on return.
    if (isVirtual() || child == TFSLoadingItem::instance())
        mode = TFSRunMode::AtOnce;
    auto action = std::make_shared<TFSActionDeleteChild>(shared_from_this(), child);
    return submit(action, handler, mode);
}

TFSActionPtr TFSBaseItem::Rename(const QString &newName, const TFSActionHandler &handler,
                                 TFSRunMode mode)
{
    auto action = std::make_shared<TFSActionRename>(shared_from_this(), newName);
    return submit(action, handler, mode);
}

TFSActionPtr TFSBaseItem::Reload(const TFSActionHandler &handler, TFSRunMode mode)
{
    RequestIcon();
    for (const TFSBaseItemPtr &child : children())
        child->RequestIcon();
    return submit(TFSActionReload::create(shared_from_this()), handler, mode);
}

int TFSBaseItem::IndexOf(const TFSBaseItemPtr &child) const
{
    std::lock_guard<std::mutex> guard(m_childrenLock);
    return int(m_children.indexOf(child));
}

// Returns false for null, for the item itself, for a child that contains this item and for a child
// already present, so an item appears at most once in a list filled through here. An index below 0
// or past the end appends.
bool TFSBaseItem::insertChild(const TFSBaseItemPtr &child, int index)
{
    if (!child || child.get() == this)
        return false;
    // Asked before the lock is taken, because Contains may lock other items' child lists; this way
    // the two locks are not held together.
    if (child->Contains(shared_from_this()))
        return false;
    std::lock_guard<std::mutex> guard(m_childrenLock);
    if (m_children.contains(child))
        return false;
    if (index < 0 || index > m_children.size())
        m_children.append(child);
    else
        m_children.insert(index, child);
    return true;
}

bool TFSBaseItem::removeChild(const TFSBaseItemPtr &child)
{
    std::lock_guard<std::mutex> guard(m_childrenLock);
    return m_children.removeOne(child);
}

void TFSBaseItem::clearChildren()
{
    // The old list is swapped into a variable that outlives the lock. Children whose last
    // reference was in this list are therefore destroyed after the lock is free.
    QList<TFSBaseItemPtr> old;
    {
        std::lock_guard<std::mutex> guard(m_childrenLock);
        old.swap(m_children);
    }
}

// The function runs with the child-list lock held, and that lock is not recursive. It must work on
// the list it is given and not call GetChild, IndexOf, insertChild or similar methods of the same
// item, which would deadlock.
void TFSBaseItem::withChildrenLocked(const std::function<void(QList<TFSBaseItemPtr> &)> &fn)
{
    std::lock_guard<std::mutex> guard(m_childrenLock);
    fn(m_children);
}

// The default agrees without doing anything, for items with no storage behind them.
// TFSActionRename then goes on to setName, whose default is empty too.
bool TFSBaseItem::doRename(const QString &)
{
    return true;
}

void TFSBaseItem::setName(const QString &)
{
}

bool TFSBaseItem::doReload(QList<TFSListingRecord> &)
{
    return true;
}

TFSBaseItemPtr TFSBaseItem::makeChildFromRecord(const TFSListingRecord &)
{
    return nullptr;
}

TFSStep TFSBaseItem::doDeleteChild(TFSActionDeleteChild &)
{
    return TFSStep::Failure;
}

int TFSBaseItem::dropEffects(const TFSBaseItemPtr &, const TFSBaseItemPtr &)
{
    return fsdeNone;
}

TFSStep TFSBaseItem::doDrop(TFSActionDragDrop &)
{
    return TFSStep::Failure;
}

TFSActionPtr TFSBaseItem::submit(const TFSActionPtr &action, const TFSActionHandler &handler,
                                 TFSRunMode mode)
{
    // The handler must be added before submit: an action that runs at once can be finished, and
    // its listeners told, before submit returns.
    if (handler)
        action->AddHandler(handler);
    action->submit(mode);
    return action;
}

// ---------------------------------------------------------------------------------------------
// Loading placeholder and virtual folders

TFSLoadingItem::TFSLoadingItem()
    : TFSBaseItem(false)
{
    // The placeholder has no contents to list, so it starts as Loaded and HasChildren answers from
    // its empty list.
    setLoadState(TFSLoadState::Loaded);
}

TFSBaseItemPtr TFSLoadingItem::instance()
{
    // One instance is shared by all folders being loaded. Code recognises the placeholder by
    // comparing with this pointer, so a second instance would be taken for a real child.
    static const TFSBaseItemPtr item(new TFSLoadingItem());
    return item;
}

QString TFSLoadingItem::GetName() const
{
    return fstexts::loadingFolderContent();
}

TFSVirtualItem::TFSVirtualItem(const QString &caption)
    : TFSBaseItem(false)
    , m_caption(caption)
{
    setLoadState(TFSLoadState::Loaded);
}

std::shared_ptr<TFSVirtualItem> TFSVirtualItem::create(const QString &caption)
{
    return std::shared_ptr<TFSVirtualItem>(new TFSVirtualItem(caption));
}

QString TFSVirtualItem::GetName() const
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_caption;
}

void TFSVirtualItem::setCaption(const QString &caption)
{
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_caption = caption;
}

bool TFSVirtualItem::Contains(const TFSBaseItemPtr &item) const
{
    return TFSBaseItem::Contains(item);
}

std::shared_ptr<TFSVirtualItem> TFSVirtualItem::addVirtual(const QString &caption, int index)
{
    auto folder = create(caption);
    insertChild(folder, index);
    return folder;
}

bool TFSVirtualItem::insertItem(const TFSBaseItemPtr &item, int index)
{
    return insertChild(item, index);
}

// Returns the position of the new item, or -1 when insertChild refused it, for example because it
// is already there.
int TFSVirtualItem::addItem(const TFSBaseItemPtr &item)
{
    if (!insertChild(item, -1))
        return -1;
    return IndexOf(item);
}

TFSStep TFSVirtualItem::doDeleteChild(TFSActionDeleteChild &)
{
    return TFSStep::Success; // a virtual folder only holds links
}

int TFSVirtualItem::dropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item)
{
    // Links can be copied or moved between virtual folders. A file-system item coming from its
    // real folder can be linked here by a copy but not moved, so a move is refused in the first
    // phase of TFSActionDragDrop, where the copy bit does not match the wanted move bit.
    if (sourceParent && sourceParent->isVirtual())
        return fsdeCopy | fsdeMove;
    if (item && item->isFileSystemItem() && sourceParent && sourceParent->isFileSystemItem())
        return fsdeCopy;
    return fsdeNone;
}

TFSStep TFSVirtualItem::doDrop(TFSActionDragDrop &action)
{
    const TFSBaseItemPtr dragged = action.dragged();
    const TFSBaseItemPtr sourceParent = action.sourceParent();
    // The target position is remembered as an item, because unlinking may shift the indexes.
    // Moving A to index 2 of [A, B, C] remembers C; after the unlink the list is [B, C], C is at
    // 1, and the insert gives [B, A, C].
    TFSBaseItemPtr position = action.index() >= 0 ? GetChild(action.index()) : nullptr;
    if (action.kind() == fsdkMove) {
        // An item dropped on its own place has no position left once it is unlinked, so it is
        // appended at the end.
        if (position == dragged)
            position.reset();
        if (sourceParent) {
            const int at = sourceParent->IndexOf(dragged);
            if (at >= 0) {
                TFSActionPtr unlink = sourceParent->DeleteChild(at, {}, TFSRunMode::AtOnce);
                // The link must really be gone before the insert, since insertChild refuses an
                // item that is still in the same list. DeleteChild ran at once, so its state can
                // be read here.
                if (!unlink || unlink->GetState() != TFSActionState::Done)
                    return TFSStep::Failure;
            }
        }
    }
    bool inserted = false;
    TFSActionExecutor::runOnMainThread([&]() {
        const int at = position ? IndexOf(position) : -1;
        inserted = insertChild(dragged, at);
    });
    return inserted ? TFSStep::Success : TFSStep::Failure;
}

// ---------------------------------------------------------------------------------------------
// File-system items

TFSFileBase::TFSFileBase(const QString &path, bool background)
    : TFSBaseItem(background)
    , m_path(path)
{
}

QString TFSFileBase::GetPath() const
{
    std::lock_guard<std::mutex> guard(m_pathLock);
    return m_path;
}

void TFSFileBase::setPath(const QString &path)
{
    std::lock_guard<std::mutex> guard(m_pathLock);
    m_path = path;
}

QDateTime TFSFileBase::GetModified() const
{
    // Zero stands for "not known" and gives an invalid QDateTime instead of the start of 1970.
    const qint64 ms = m_modifiedMs.load();
    return ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

QString TFSFileBase::GetName() const
{
    // The name is worked out from the path on each call and not stored, so setPath is enough to
    // change both.
    return nameOfPath(GetPath());
}

TFSActionPtr TFSFileItem::Load(const TFSActionHandler &handler, TFSRunMode mode)
{
    auto self = std::static_pointer_cast<TFSFileItem>(shared_from_this());
    return submit(std::make_shared<TFSActionLoadStream>(self), handler, mode);
}

TFSActionPtr TFSFileItem::Save(const QByteArray &content, const TFSActionHandler &handler,
                               TFSRunMode mode)
{
    auto self = std::static_pointer_cast<TFSFileItem>(shared_from_this());
    return submit(std::make_shared<TFSActionSaveStream>(self, content), handler, mode);
}

TFSActionPtr TFSDirectoryItem::CreateFile(const QString &name, const TFSActionHandler &handler,
                                          TFSRunMode mode, bool checkExists)
{
    auto self = std::static_pointer_cast<TFSDirectoryItem>(shared_from_this());
    return submit(std::make_shared<TFSActionCreateFile>(self, name, checkExists), handler, mode);
}

TFSActionPtr TFSDirectoryItem::CreateDirectory(const QString &name,
                                               const TFSActionHandler &handler, TFSRunMode mode)
{
    auto self = std::static_pointer_cast<TFSDirectoryItem>(shared_from_this());
    return submit(std::make_shared<TFSActionCreateDirectory>(self, name), handler, mode);
}

TFSFileBasePtr TFSDirectoryItem::findChildByName(const QString &name) const
{
    // Null means either "no such child" or "not loaded yet". A caller that must tell them apart,
    // such as a drop that might overwrite a file, has to check the load state first.
    if (GetLoadState() != TFSLoadState::Loaded)
        return nullptr;
    for (const TFSBaseItemPtr &child : children()) {
        auto file = std::dynamic_pointer_cast<TFSFileBase>(child);
        if (file && sameName(file->GetName(), name))
            return file;
    }
    return nullptr;
}

namespace {
QList<TFSFileBasePtr> fileSystemChildren(const TFSBaseItemPtr &folder)
{
    // Leaves out children that are not file-system items, above all the loading placeholder, so a
    // folder holding just the placeholder counts as empty.
    QList<TFSFileBasePtr> result;
    for (const TFSBaseItemPtr &child : folder->children()) {
        if (auto file = std::dynamic_pointer_cast<TFSFileBase>(child))
            result.append(file);
    }
    return result;
}
} // namespace

// Recursive delete: a folder's contents are deleted by sub-actions (loading it first when
// needed); when they are gone, the delete step runs again and removes the now empty folder.
TFSStep TFSDirectoryItem::doDeleteChild(TFSActionDeleteChild &action)
{
    auto child = std::dynamic_pointer_cast<TFSFileBase>(action.child());
    if (!child) {
        action.setMessage(tr("Only files and folders can be deleted here."));
        return TFSStep::Failure;
    }
    // A file or a symbolic link is removed as one entry. Going on with a link to a folder would
    // delete the contents of the folder it points to.
    if (!child->isDirectory() || child->isSymbolicLink())
        return deleteEntry(child) ? TFSStep::Success : TFSStep::Failure;

    auto folder = std::static_pointer_cast<TFSDirectoryItem>(child);
    // The plan lives in the action and survives between calls. For a folder not yet loaded that
    // holds a and b, the first call adds a reload, the second adds deletes for a and b, and the
    // third finds the folder empty and removes it.
    auto &plan = action.plan;
    if (folder->GetLoadState() != TFSLoadState::Loaded) {
        // Still not loaded after the reload, so the listing failed. Without this flag the step
        // would add one reload after another and not end.
        if (plan.reloadTried) {
            action.setMessage(tr("The folder \"%1\" could not be listed.").arg(folder->GetName()));
            return TFSStep::Failure;
        }
        plan.reloadTried = true;
        action.addSubAction(TFSActionReload::create(folder));
        return TFSStep::Continue;
    }
    const QList<TFSFileBasePtr> contents = fileSystemChildren(folder);
    if (!contents.isEmpty() && !plan.contentsPlanned) {
        // Marks the contents as planned, so that entries found on a later call lead to the
        // deleteEntry below, which may fail, and not to another set of deletes.
        plan.contentsPlanned = true;
        for (const TFSFileBasePtr &entry : contents)
            action.addSubAction(std::make_shared<TFSActionDeleteChild>(folder, entry));
        return TFSStep::Continue;
    }
    // Either empty from the start or emptied by the sub-actions. Removing the folder itself
    // fails when something new appeared in it meanwhile, which is what we want.
    return deleteEntry(folder) ? TFSStep::Success : TFSStep::Failure;
}

// Copy or move between folders, one phase per call; each phase that adds sub-actions returns
// Continue and the next phase runs once they have all finished.
TFSStep TFSDirectoryItem::doDrop(TFSActionDragDrop &action)
{
    // Start must stay 0, because TFSActionDragDrop::execute tests the phase against 0 to recognise
    // the first call. A file goes through TargetLoaded, FileLoaded, FileCreated if it is new,
    // FileSaved and Finished. A folder goes through TargetLoaded, FolderCreated, FolderReady and
    // SourceLoaded, then ends or has its source deleted.
    enum Phase {
        Start = 0,
        TargetLoaded,
        FileLoaded,
        FileCreated,
        FileSaved,
        Finished,
        FolderCreated,
        FolderReady,
        SourceLoaded,
        ChildrenDropped
    };
    auto &plan = action.plan();
    auto self = std::static_pointer_cast<TFSDirectoryItem>(shared_from_this());
    auto sourceParent = std::dynamic_pointer_cast<TFSDirectoryItem>(action.sourceParent());
    auto dragged = std::dynamic_pointer_cast<TFSFileBase>(action.dragged());
    const bool move = action.kind() == fsdkMove;
    if (!sourceParent || !dragged)
        throw TFSError(QStringLiteral("EFSDrop"),
                       tr("Only files and folders can be copied between folders."));
    const QString name = dragged->GetName();

    switch (plan.phase) {
    case Start:
        if (sourceParent.get() == this)
            return TFSStep::Success; // dropped where it already is
        // The phase is set before the sub-action is added, so the next call resumes after the
        // reload. TargetLoaded checks the load state again, which turns a failed listing into a
        // failure instead of a second try.
        plan.phase = TargetLoaded;
        if (GetLoadState() != TFSLoadState::Loaded) {
            action.addSubAction(TFSActionReload::create(self));
            return TFSStep::Continue;
        }
        [[fallthrough]];
    case TargetLoaded: {
        if (GetLoadState() != TFSLoadState::Loaded) {
            // Without a listing we cannot know what would be overwritten.
            action.setMessage(tr("The folder \"%1\" could not be listed.").arg(GetName()));
            return TFSStep::Failure;
        }
        const TFSFileBasePtr existing = findChildByName(name);
        if (!dragged->isDirectory()) {
            auto source = std::dynamic_pointer_cast<TFSFileItem>(dragged);
            if (!source)
                return TFSStep::Failure;
            if (existing) {
                if (existing->isDirectory())
                    throw TFSError(QStringLiteral("EFSDrop"),
                                   tr("A folder \"%1\" already exists.").arg(
                                       existing->GetDisplayPath()));
                // The "to all" answers are kept on the top-level action. Copying a folder creates
                // nested drops, and they all find the same top action, so one such answer covers
                // the rest of the tree. A plain Yes or No is not kept and holds for this file
                // alone.
                const TFSActionPtr top = action.topAction();
                std::optional<TFSClashAnswer> answer = top->stickyAnswer();
                if (!answer) {
                    TFSClashAnswer asked = TFSClashAnswer::No;
                    const QString existingPath = existing->GetDisplayPath();
                    const QString incomingPath = dragged->GetDisplayPath();
                    TFSActionExecutor::runOnMainThread([&]() {
                        asked = TFSQuestions::askReplace(existingPath, incomingPath);
                    });
                    if (asked == TFSClashAnswer::YesToAll || asked == TFSClashAnswer::NoToAll)
                        top->setStickyAnswer(asked);
                    answer = asked;
                }
                if (*answer == TFSClashAnswer::No || *answer == TFSClashAnswer::NoToAll) {
                    // Not copied, so (for a move) not deleted either.
                    plan.phase = Finished;
                    return TFSStep::Success;
                }
                // Remembering the existing file makes FileLoaded save into it instead of creating
                // a new one.
                plan.destination = existing;
            }
            // The plan keeps its own reference because run() drops a sub-action from the list once
            // it is Done, and FileLoaded still needs the loaded content.
            plan.load = std::make_shared<TFSActionLoadStream>(source);
            action.addSubAction(plan.load);
            plan.phase = FileLoaded;
            return TFSStep::Continue;
        }
        if (dragged->isLoopingLink())
            throw TFSError(QStringLiteral("EFSDrop"),
                           tr("\"%1\" links to a folder that contains it.").arg(
                               dragged->GetDisplayPath()));
        if (existing) {
            if (!existing->isDirectory())
                throw TFSError(QStringLiteral("EFSDrop"),
                               tr("A file \"%1\" already exists.").arg(
                                   existing->GetDisplayPath()));
            // An existing folder is merged into, not replaced. createFolder stays null, so the
            // next case keeps this destination.
            plan.destination = existing;
            plan.phase = FolderCreated;
        } else {
            plan.createFolder = std::make_shared<TFSActionCreateDirectory>(self, name);
            action.addSubAction(plan.createFolder);
            plan.phase = FolderCreated;
            return TFSStep::Continue;
        }
        [[fallthrough]];
    }
    case FolderCreated: {
        // A folder made by the sub-action becomes the destination. The pointer is reset, since it
        // has served its purpose.
        if (plan.createFolder) {
            plan.destination = plan.createFolder->newItem();
            plan.createFolder.reset();
        }
        if (!plan.destination)
            return TFSStep::Failure;
        plan.phase = FolderReady;
        if (dragged->GetLoadState() != TFSLoadState::Loaded) {
            action.addSubAction(TFSActionReload::create(dragged));
            return TFSStep::Continue;
        }
        [[fallthrough]];
    }
    case FolderReady: {
        if (dragged->GetLoadState() != TFSLoadState::Loaded) {
            action.setMessage(tr("The folder \"%1\" could not be listed.").arg(name));
            return TFSStep::Failure;
        }
        // Each entry gets a drop of its own with the same kind, from the dragged folder into the
        // destination, and that drop runs through these phases from Start. An empty folder adds
        // nothing and falls through at once.
        plan.phase = SourceLoaded;
        const QList<TFSFileBasePtr> contents = fileSystemChildren(dragged);
        for (const TFSFileBasePtr &entry : contents)
            action.addSubAction(std::make_shared<TFSActionDragDrop>(
                plan.destination, dragged, entry, action.kind(), -1));
        if (!contents.isEmpty())
            return TFSStep::Continue;
        [[fallthrough]];
    }
    case SourceLoaded:
        plan.phase = ChildrenDropped;
        // The source folder goes only when everything in it was moved: answers of No leave
        // files behind, and those must survive the move.
        if (move && fileSystemChildren(dragged).isEmpty()) {
            // Each moved entry was taken out of the source's child list by its own delete action,
            // so an empty list here means that nothing was left behind. The phase is set to
            // Finished, so the call after this delete just reports success.
            action.addSubAction(std::make_shared<TFSActionDeleteChild>(sourceParent, dragged));
            plan.phase = Finished;
            return TFSStep::Continue;
        }
        return TFSStep::Success;
    case FileLoaded: {
        // The bytes move into the plan and the load action is released. The save action then gets
        // them either for the existing file or, one phase later, for the newly created one.
        plan.buffer = plan.load ? plan.load->content() : QByteArray();
        plan.load.reset();
        if (auto file = std::dynamic_pointer_cast<TFSFileItem>(plan.destination)) {
            action.addSubAction(std::make_shared<TFSActionSaveStream>(file, plan.buffer));
            plan.phase = FileSaved;
        } else {
            // The existence check is switched off, because TargetLoaded has already looked for the
            // name and found nothing to replace.
            plan.createFile = std::make_shared<TFSActionCreateFile>(self, name, false);
            action.addSubAction(plan.createFile);
            plan.phase = FileCreated;
        }
        return TFSStep::Continue;
    }
    case FileCreated: {
        TFSFileItemPtr file = plan.createFile ? plan.createFile->newItem() : nullptr;
        plan.createFile.reset();
        if (!file)
            return TFSStep::Failure;
        plan.destination = file;
        action.addSubAction(std::make_shared<TFSActionSaveStream>(file, plan.buffer));
        plan.phase = FileSaved;
        return TFSStep::Continue;
    }
    case FileSaved:
        plan.buffer.clear();
        plan.phase = Finished;
        // This phase is reached after the save sub-action ended as Done; a failed save ends the
        // drop in subActionsFinished. The source is therefore deleted only when its content has
        // been written to the target.
        if (move) {
            action.addSubAction(std::make_shared<TFSActionDeleteChild>(sourceParent, dragged));
            return TFSStep::Continue;
        }
        return TFSStep::Success;
    case ChildrenDropped:
    case Finished:
    default:
        return TFSStep::Success;
    }
}

// ---------------------------------------------------------------------------------------------
// Registry

QString TFSFileItemInstances::key(const QString &path) const
{
    // Only the lookup key is folded. Entry::path keeps the spelling it was given, which rekey
    // needs to build the new paths.
    return m_caseSensitive ? path : path.toCaseFolded();
}

void TFSFileItemInstances::add(const TFSFileBasePtr &item)
{
    // The path is read before the registry lock is taken, so the item's path lock and the registry
    // lock are not held together.
    const QString path = item->GetPath();
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.emplace(key(path), Entry{item.get(), item, path});
}

void TFSFileItemInstances::remove(const TFSFileBase *item, const QString &path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto range = m_entries.equal_range(key(path));
    // Compares raw pointers, because the weak pointer to an item under destruction can no longer
    // be locked. Several entries may share a key, so the path alone does not identify the entry.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.raw == item) {
            m_entries.erase(it);
            return;
        }
    }
    // If the entry is not filed under the given path, for instance because a rekey moved it, the
    // whole registry is searched so that no entry with a dangling raw pointer stays behind.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.raw == item) {
            m_entries.erase(it);
            return;
        }
    }
}

int TFSFileItemInstances::count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const auto &entry : m_entries)
        n += entry.second.item.expired() ? 0 : 1;
    return n;
}

TFSFileBasePtr TFSFileItemInstances::find(
    const QString &path, const std::function<bool(const TFSFileBasePtr &)> &accept) const
{
    // The accept function runs with the registry lock held, so it must not call back into this
    // registry.
    std::lock_guard<std::mutex> guard(m_lock);
    auto range = m_entries.equal_range(key(path));
    for (auto it = range.first; it != range.second; ++it) {
        if (TFSFileBasePtr item = it->second.item.lock()) {
            if (!accept || accept(item))
                return item;
        }
    }
    return nullptr;
}

TFSFileBasePtr TFSFileItemInstances::findOrAdd(const QString &path,
                                               const std::function<TFSFileBasePtr()> &make)
{
    // Lookup and creation share one lock, so two threads asking for the same path get the same
    // item. For that reason make() must not use this registry. Entries of dead items are passed
    // over and the new entry is added beside them.
    std::lock_guard<std::mutex> guard(m_lock);
    const QString k = key(path);
    auto range = m_entries.equal_range(k);
    for (auto it = range.first; it != range.second; ++it) {
        if (TFSFileBasePtr item = it->second.item.lock())
            return item;
    }
    TFSFileBasePtr item = make();
    if (item)
        m_entries.emplace(k, Entry{item.get(), item, path});
    return item;
}

QList<TFSFileBasePtr> TFSFileItemInstances::items() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    QList<TFSFileBasePtr> result;
    for (const auto &entry : m_entries) {
        if (TFSFileBasePtr item = entry.second.item.lock())
            result.append(item);
    }
    return result;
}

// Moves the entries of a renamed item and of everything below it. The items' own paths are not
// changed here; the returned pairs give the caller each live item with its new path.
QList<std::pair<TFSFileBasePtr, QString>> TFSFileItemInstances::rekey(
    const QString &oldPath, const QString &newPath, QChar separator,
    const std::function<bool(const TFSFileBasePtr &)> &accept)
{
    QList<std::pair<TFSFileBasePtr, QString>> moved;
    std::lock_guard<std::mutex> guard(m_lock);
    const QString oldKey = key(oldPath);
    const QString prefix = oldKey + separator;
    QList<Entry> keep;
    // With "/a" renamed to "/b" the walk starts at "/a". It skips "/a.txt", which starts with "/a"
    // but is not under "/a/", goes on to "/a/x", and stops at the first key that no longer starts
    // with "/a".
    for (auto it = m_entries.lower_bound(oldKey); it != m_entries.end();) {
        const bool under = it->first == oldKey || it->first.startsWith(prefix);
        if (!under) {
            // Keys sort by text, so entries under the prefix are contiguous after oldKey,
            // except that names sorting before the separator may interleave; keep looking
            // while the key still starts with oldKey.
            if (!it->first.startsWith(oldKey))
                break;
            ++it;
            continue;
        }
        TFSFileBasePtr item = it->second.item.lock();
        if (item && accept && !accept(item)) {
            ++it;
            continue;
        }
        Entry entry = it->second;
        it = m_entries.erase(it);
        // Only the front part is exchanged: "/a/x" without its first 2 characters is "/x", which
        // gives "/b/x". The stored path is used and not the key, so the rest keeps its upper and
        // lower case.
        entry.path = newPath + entry.path.mid(oldPath.size());
        keep.append(entry);
        if (item)
            moved.append({item, entry.path});
    }
    // The entries go back in after the walk. Inserted earlier, one with a new path below the old
    // one would come up again in the loop and be moved twice.
    for (const Entry &entry : std::as_const(keep))
        m_entries.emplace(key(entry.path), entry);
    return moved;
}

// ---------------------------------------------------------------------------------------------
// TFSAction

TFSAction::TFSAction(TFSBaseItemPtr item)
    : m_item(std::move(item))
{
}

TFSAction::~TFSAction() = default;

qint64 TFSAction::GetTotal() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_total;
}

qint64 TFSAction::GetPosition() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_position;
}

QString TFSAction::GetMessage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_message;
}

int TFSAction::GetTag() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tag;
}

void TFSAction::SetTag(int tag)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_tag = tag;
}

bool TFSAction::IsQueued() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queued;
}

TFSActionState TFSAction::GetState() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

QString TFSAction::GetErrorClass() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorClass;
}

QString TFSAction::GetErrorDetail() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorDetail;
}

int TFSAction::AddHandler(const TFSActionHandler &handler, QObject *context)
{
    return m_handlers.add(handler, context);
}

void TFSAction::RemoveHandler(int id)
{
    m_handlers.remove(id);
}

bool TFSAction::Queue(bool atFront)
{
    TFSActionExecutor *executor = TFSActionExecutor::instance();
    return executor && executor->queue(shared_from_this(), atFront);
}

// What happens depends on where the action stands. A queued one is left to the executor, a waiting
// one outside the queue stops right here, a running one just gets a request, and one that has
// already ended returns false.
bool TFSAction::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_queued) {
            // Not in the queue: only a waiting composite action between two rounds.
            if (m_state == TFSActionState::Waiting) {
                m_state = TFSActionState::Stopped;
                return true;
            }
            if (m_state == TFSActionState::Running) {
                // The running step is not interrupted. The request shows in isStopRequested() for
                // this action and its sub-actions, and finishRound honours it if the round ends in
                // Waiting; an action that completes in this round still ends as Done or Failed.
                m_stopRequested = true;
                return true;
            }
            return false;
        }
    }
    TFSActionExecutor *executor = TFSActionExecutor::instance();
    return executor && executor->stop(shared_from_this());
}

bool TFSAction::Dequeue()
{
    TFSActionExecutor *executor = TFSActionExecutor::instance();
    return executor && executor->dequeue(shared_from_this());
}

int TFSAction::AddGlobalHandler(const TFSActionHandler &handler, QObject *context)
{
    return fsGlobalHandlers().add(handler, context);
}

void TFSAction::RemoveGlobalHandler(int id)
{
    fsGlobalHandlers().remove(id);
}

int TFSAction::AddQueueHandler(const TFSActionHandler &handler, QObject *context)
{
    return fsQueueHandlers().add(handler, context);
}

void TFSAction::RemoveQueueHandler(int id)
{
    fsQueueHandlers().remove(id);
}

TFSActionPtr TFSAction::topAction()
{
    TFSActionPtr action = shared_from_this();
    while (TFSActionPtr parent = action->parentAction())
        action = parent;
    return action;
}

QList<TFSActionPtr> TFSAction::subActions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_subActions;
}

void TFSAction::addSubAction(const TFSActionPtr &sub)
{
    {
        std::lock_guard<std::mutex> guard(sub->m_lock);
        // The link upwards is weak because the parent owns its sub-actions; strong pointers both
        // ways would keep the two alive for good. The two locks are taken one after the other, not
        // nested.
        sub->m_parent = weak_from_this();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_subActions.append(sub);
}

bool TFSAction::isStopRequested() const
{
    TFSActionPtr parent;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopRequested || m_removeWhenFinished)
            return true;
        parent = m_parent.lock();
    }
    // A request on a parent applies to its sub-actions, so the question is passed up the chain.
    // This action's lock is already released at that point.
    return parent && parent->isStopRequested();
}

void TFSAction::setMessage(const QString &message)
{
    TFSActionPtr parent;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_message = message;
        parent = m_parent.lock();
    }
    // Passed on from parent to parent, so a message set deep in a recursive copy also appears on
    // the top-level action.
    if (parent)
        parent->setMessage(message);
}

void TFSAction::setProgress(qint64 total, qint64 position)
{
    TFSActionPtr parent;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_total = total;
        m_position = position;
        parent = m_parent.lock();
    }
    // The parent takes over the same numbers and does not add them up, so it shows the progress of
    // the sub-action that reported last.
    if (parent)
        parent->setProgress(total, position);
}

void TFSAction::addPosition(qint64 delta)
{
    qint64 total = 0;
    qint64 position = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_position += delta;
        total = m_total;
        position = m_position;
    }
    // Called after the lock is released, because setProgress takes it again. With a total of 100
    // and a position of 40, a delta of 10 puts 50 on this action and its parents.
    setProgress(total, position);
}

std::optional<TFSClashAnswer> TFSAction::stickyAnswer() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stickyAnswer;
}

void TFSAction::setStickyAnswer(TFSClashAnswer answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stickyAnswer = answer;
}

void TFSAction::setError(const QString &errorClass, const QString &detail)
{
    bool showDetail = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_errorClass = errorClass;
        m_errorDetail = detail;
        // A message set by the step itself is kept; the error detail fills in only when there is
        // none. The decision is made under the lock, but setMessage needs the same lock and has to
        // wait.
        showDetail = m_message.isEmpty();
    }
    // Through setMessage, so the queue shows the error on the top-level action too.
    if (showDetail)
        setMessage(detail);
}

// Prepares a retry: failed sub-actions become Waiting again, and finished ones are already gone
// from the list, so just the failed work is repeated. The list is read without locking here, so
// the caller must hold this action's lock, as the recursive call does for each sub-action.
void TFSAction::resetFailedSubActions()
{
    for (const TFSActionPtr &sub : std::as_const(m_subActions)) {
        std::lock_guard<std::mutex> guard(sub->m_lock);
        if (sub->m_state == TFSActionState::Failed) {
            sub->m_state = TFSActionState::Waiting;
            // Lets the sub-action report its end a second time after the retry.
            sub->m_told = false;
            sub->clearErrorFields();
        }
        sub->resetFailedSubActions();
    }
}

// Takes no lock of its own; both callers in this file already hold it.
void TFSAction::clearErrorFields()
{
    m_message.clear();
    m_errorClass.clear();
    m_errorDetail.clear();
    m_total = 0;
    m_position = 0;
}

void TFSAction::onMainThread(const std::function<void()> &step)
{
    TFSActionExecutor::runOnMainThread(step);
}

void TFSAction::submit(TFSRunMode mode)
{
    // Default follows the item: items marked as background go to the queue, and others, as well as
    // actions without an item, run at once.
    if (mode == TFSRunMode::Default)
        mode = m_item && m_item->IsBackground() ? TFSRunMode::Background : TFSRunMode::AtOnce;
    if (mode == TFSRunMode::Background) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Set before Queue, so that a round starting before Queue returns already sees it.
            // Otherwise finishRound could take the action for unqueued and queue it again.
            m_queued = true;
        }
        if (Queue(false))
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        m_queued = false; // no executor (shutting down or not on the UI thread): run here
    }
    run();
    // A composite action normally moves to the executor after its first round; when there is
    // no executor it is finished here, round by round.
    while (!IsQueued() && GetState() == TFSActionState::Waiting && !parentAction())
        run();
}

TFSStep TFSAction::subActionsFinished()
{
    // Sub-actions that are Done have been removed from the list, so anything left at this point
    // did not succeed.
    return subActions().isEmpty() ? TFSStep::Success : TFSStep::Failure;
}

namespace {
// Kept per thread, so actions running on different threads do not see each other here.
thread_local TFSAction *t_currentAction = nullptr;
} // namespace

TFSAction *TFSAction::current()
{
    return t_currentAction;
}

// Does one round of work: a single waiting sub-action if there are sub-actions, otherwise the
// action's own step. An action that is not Waiting is left alone and its state returned, so an
// ended or stopped one does not start again.
TFSActionState TFSAction::run()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state != TFSActionState::Waiting)
            return m_state;
        m_state = TFSActionState::Running;
    }
    // Sub-actions run nested on the same thread, so the previous action is restored when the scope
    // ends, also after an exception.
    struct CurrentScope
    {
        TFSAction *previous;
        explicit CurrentScope(TFSAction *action) : previous(t_currentAction)
        {
            t_currentAction = action;
        }
        ~CurrentScope() { t_currentAction = previous; }
    } scope(this);
    const QList<TFSActionPtr> subs = subActions();
    TFSStep step = TFSStep::Failure;
    try {
        if (!subs.isEmpty()) {
            TFSActionPtr next;
            for (const TFSActionPtr &sub : subs) {
                if (sub->GetState() == TFSActionState::Waiting) {
                    next = sub;
                    break;
                }
            }
            bool finished = true;
            if (next) {
                // A failed sub-action stays in the list but is no longer Waiting, so the others
                // still get their turn. With [a, b] and a failing, round one leaves [a, b], round
                // two runs b and leaves [a], and round three finds nothing waiting and calls
                // subActionsFinished, which sees the leftover.
                if (next->run() == TFSActionState::Done) {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_subActions.removeOne(next);
                }
                finished = subActions().isEmpty();
                if (!finished)
                    step = TFSStep::Continue;
            }
            if (finished)
                step = subActionsFinished();
        } else {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Old messages and progress are cleared just before the action's own step. Rounds
                // that run sub-actions do not come here, so what those passed up is kept.
                clearErrorFields();
            }
            step = execute();
        }
    } catch (const TFSError &error) {
        // TFSError derives from std::runtime_error, so this handler must stand before the general
        // one, which would lose the error class.
        step = TFSStep::Failure;
        setError(error.errorClass(), error.message());
    } catch (const std::exception &error) {
        step = TFSStep::Failure;
        setError(QStringLiteral("Exception"), QString::fromLocal8Bit(error.what()));
    }
    if (step == TFSStep::Success) {
        // A step that reports success while sub-actions wait has not finished yet.
        for (const TFSActionPtr &sub : subActions()) {
            if (sub->GetState() == TFSActionState::Waiting) {
                step = TFSStep::Continue;
                break;
            }
        }
    }
    finishRound(step);
    return GetState();
}

// Turns the result of a round into a state. The lock is taken twice, with the listeners told in
// between, so the second block sees changes made meanwhile, such as a stop request.
void TFSAction::finishRound(TFSStep step)
{
    bool tell = false;
    bool queueNow = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (step == TFSStep::Continue) {
            // Sub-actions were added or remain: go back to Waiting so that the next round
            // runs them. A top-level action run at once moves to the executor's queue.
            if (m_state == TFSActionState::Running)
                m_state = TFSActionState::Waiting;
            // A sub-action is driven by its parent, and an action already queued is driven by the
            // executor, so neither is queued here. What remains is a top-level action run at once
            // on the main thread, whose further rounds would block the interface.
            queueNow = !m_queued && m_parent.expired() && m_state == TFSActionState::Waiting
                       && TFSActionExecutor::isMainThread();
        } else if (m_state == TFSActionState::Running) {
            m_state = step == TFSStep::Success ? TFSActionState::Done : TFSActionState::Failed;
            // m_told makes sure that one end is reported once. During shutdown nothing is
            // reported.
            if (!m_told && !TFSActionExecutor::isShuttingDown()) {
                m_told = true;
                tell = true;
            }
        }
    }
    if (tell)
        tellEnded();
    bool dequeueNow = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // An unfinished action with a pending stop request ends here. Clearing queueNow keeps the
        // stopped action out of the executor.
        if (m_stopRequested && m_state == TFSActionState::Waiting) {
            m_stopRequested = false;
            m_state = TFSActionState::Stopped;
            queueNow = false;
        }
        if (m_removeWhenFinished
            && (m_state == TFSActionState::Waiting || m_state == TFSActionState::Stopped
                || m_state == TFSActionState::Failed)) {
            m_removeWhenFinished = false;
            dequeueNow = true;
        }
        if (queueNow)
            m_queued = true;
    }
    // Without an executor the flag is taken back. The loop at the end of submit sees the action as
    // unqueued and Waiting and runs the remaining rounds itself.
    if (queueNow && !Queue(false)) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queued = false;
    }
    if (dequeueNow)
        Dequeue();
}

void TFSAction::tellEnded()
{
    // The shared pointer keeps the action alive while listeners run. Global listeners hear of the
    // end first, then the action's own. Sub-actions report here too, so a global listener that
    // wants top-level actions must check for a parent.
    TFSActionPtr self = shared_from_this();
    onMainThread([self]() {
        fsGlobalHandlers().tell(self);
        self->m_handlers.tell(self);
    });
}

// ---------------------------------------------------------------------------------------------
// Action classes

std::shared_ptr<TFSActionReload> TFSActionReload::create(const TFSBaseItemPtr &item)
{
    std::shared_ptr<TFSActionReload> action(new TFSActionReload(item));
    // The state changes when the action is made, not when it runs, so a queued reload already
    // shows as loading. An action created here must also be submitted or added as a sub-action,
    // since its execution is what ends the Loading state.
    item->setLoadState(TFSLoadState::Loading);
    if (item->IsBackground())
        item->insertChild(TFSLoadingItem::instance(), 0);
    return action;
}

QString TFSActionReload::GetDescription() const
{
    const QString name = GetItem()->GetName();
    // An item with an empty name is shown as "/".
    return tr("Reload \"%1\"").arg(name.isEmpty() ? QStringLiteral("/") : name);
}

QList<TFSBaseItemPtr> TFSActionReload::addedItems() const
{
    std::lock_guard<std::mutex> guard(m_resultLock);
    return m_added;
}

QList<TFSBaseItemPtr> TFSActionReload::removedItems() const
{
    std::lock_guard<std::mutex> guard(m_resultLock);
    return m_removed;
}

TFSStep TFSActionReload::execute()
{
    const TFSBaseItemPtr item = GetItem();
    QList<TFSListingRecord> records;
    bool ok = false;
    std::exception_ptr raised;
    try {
        ok = item->doReload(records);
    } catch (...) {
        // The exception is held back because the placeholder must still be removed and the state
        // reset; without that the folder would show as loading for good.
        raised = std::current_exception(); // the merge runs first, then the error counts
    }
    ok = ok && !raised;
    // Items of a large folder are made here, off the UI thread, where the file system allows
    // it; the UI thread then only merges the lists.
    QList<TFSBaseItemPtr> fresh;
    auto makeFresh = [&] {
        fresh.reserve(records.size());
        for (const TFSListingRecord &record : std::as_const(records)) {
            // Records for which the item makes no child are left out.
            if (TFSBaseItemPtr child = item->makeChildFromRecord(record))
                fresh.append(child);
        }
        records.clear();
    };
    const bool madeHere = ok && item->makesChildrenOffMainThread();
    if (madeHere)
        makeFresh();
    onMainThread([&]() {
        if (!madeHere)
            makeFresh();
        QList<TFSBaseItemPtr> added;
        QList<TFSBaseItemPtr> removed;
        const TFSBaseItemPtr placeholder = TFSLoadingItem::instance();
        // Children are compared by pointer, so a child that the listing yields again as the same
        // object keeps its place. From [placeholder, a, b] and a fresh [b, c] the merge makes [b,
        // c], with the placeholder and a as removed and c as added.
        item->withChildrenLocked([&](QList<TFSBaseItemPtr> &list) {
            if (!ok) {
                // A failed listing says nothing about the folder: drop the placeholder (or,
                // without one, the children), and leave the folder "not loaded" so that the
                // next user of it lists it again instead of trusting an empty list.
                if (list.removeAll(placeholder) > 0)
                    removed.append(placeholder);
                else
                    removed.swap(list);
                return;
            }
            QSet<TFSBaseItem *> freshSet;
            for (const TFSBaseItemPtr &child : std::as_const(fresh))
                freshSet.insert(child.get());
            QList<TFSBaseItemPtr> kept;
            QSet<TFSBaseItem *> keptSet;
            for (const TFSBaseItemPtr &child : std::as_const(list)) {
                if (freshSet.contains(child.get())) {
                    kept.append(child);
                    keptSet.insert(child.get());
                } else {
                    removed.append(child);
                }
            }
            for (const TFSBaseItemPtr &child : std::as_const(fresh)) {
                // keptSet is extended as items are appended, so an item that occurs twice in the
                // listing is added once.
                if (!keptSet.contains(child.get())) {
                    kept.append(child);
                    keptSet.insert(child.get());
                    added.append(child);
                }
            }
            list.swap(kept);
        });
        // Set after the merge, so the state does not become Loaded while the old children are
        // still in the list.
        item->setLoadState(ok ? TFSLoadState::Loaded : TFSLoadState::NotLoaded);
        std::lock_guard<std::mutex> guard(m_resultLock);
        m_added = added;
        m_removed = removed;
    });
    // Raised again once the tree is consistent, so that run() records it as this action's error.
    if (raised)
        std::rethrow_exception(raised);
    return ok ? TFSStep::Success : TFSStep::Failure;
}

TFSActionRename::TFSActionRename(const TFSBaseItemPtr &item, const QString &newName)
    : TFSAction(item)
    , m_newName(newName)
    , m_oldName(item->GetName())
{
}

QString TFSActionRename::GetDescription() const
{
    return tr("Rename \"%1\" to \"%2\"").arg(GetItem()->GetName(), m_newName);
}

TFSStep TFSActionRename::execute()
{
    const QString error = checkItemName(m_newName);
    if (!error.isEmpty())
        throw TFSError(QStringLiteral("EFSInvalidName"), error);
    const TFSBaseItemPtr item = GetItem();
    // The storage is renamed first, on the running thread. If that fails the item keeps its name,
    // and the tree goes on matching what is stored.
    if (!item->doRename(m_newName))
        return TFSStep::Failure;
    onMainThread([&]() {
        item->setName(m_newName);
        item->RequestIcon();
    });
    return TFSStep::Success;
}

TFSActionDeleteChild::TFSActionDeleteChild(const TFSBaseItemPtr &parent,
                                           const TFSBaseItemPtr &child)
    : TFSAction(parent)
    , m_child(child)
{
}

QString TFSActionDeleteChild::GetDescription() const
{
    return tr("Delete \"%1\"").arg(m_child->GetName());
}

TFSStep TFSActionDeleteChild::execute()
{
    const TFSBaseItemPtr parent = GetItem();
    TFSStep step = TFSStep::Success;
    // The placeholder has nothing stored behind it, so it is just taken out of the list.
    if (m_child != TFSLoadingItem::instance())
        step = parent->doDeleteChild(*this);
    // After Continue the child stays visible, because its contents are still being deleted. It
    // leaves the list in the round that removes it from storage.
    if (step == TFSStep::Success) {
        const TFSBaseItemPtr child = m_child;
        onMainThread([&]() { parent->removeChild(child); });
    }
    return step;
}

TFSStep TFSActionDeleteChild::subActionsFinished()
{
    if (!subActions().isEmpty())
        return TFSStep::Failure;
    // Running the step again is what lets doDeleteChild continue from its plan. It may add more
    // sub-actions and answer Continue once more.
    return execute();
}

TFSActionInsertChild::TFSActionInsertChild(const TFSBaseItemPtr &parent,
                                           const TFSBaseItemPtr &child, int index)
    : TFSAction(parent)
    , m_child(child)
    , m_index(index)
{
}

TFSStep TFSActionInsertChild::execute()
{
    bool inserted = false;
    const TFSBaseItemPtr parent = GetItem();
    onMainThread([&]() { inserted = parent->insertChild(m_child, m_index); });
    return inserted ? TFSStep::Success : TFSStep::Failure;
}

TFSActionCreateFile::TFSActionCreateFile(const TFSDirectoryItemPtr &folder, const QString &name,
                                         bool checkExists)
    : TFSAction(folder)
    , m_name(name)
    , m_checkExists(checkExists)
{
}

QString TFSActionCreateFile::GetDescription() const
{
    return tr("Create file \"%1\"").arg(m_name);
}

TFSFileItemPtr TFSActionCreateFile::newItem() const
{
    std::lock_guard<std::mutex> guard(m_resultLock);
    return m_newItem;
}

TFSStep TFSActionCreateFile::execute()
{
    const QString error = checkItemName(m_name);
    if (!error.isEmpty())
        throw TFSError(QStringLiteral("EFSInvalidName"), error);
    auto folder = std::static_pointer_cast<TFSDirectoryItem>(GetItem());
    if (m_checkExists) {
        // findChildByName returns null for a folder that is not loaded, so the folder is listed
        // first; otherwise an existing file would go unnoticed.
        if (folder->GetLoadState() != TFSLoadState::Loaded)
            TFSActionReload::create(folder)->submit(TFSRunMode::AtOnce);
        if (folder->findChildByName(m_name)) {
            bool createNew = false;
            onMainThread([&]() { createNew = TFSQuestions::askCreate(m_name); });
            if (!createNew)
                return TFSStep::Failure;
        }
    }
    TFSFileItemPtr file = folder->doCreateFile(m_name);
    if (!file)
        return TFSStep::Failure;
    {
        std::lock_guard<std::mutex> guard(m_resultLock);
        m_newItem = file;
    }
    // A folder that is not loaded is left alone, because its next listing will bring the file. One
    // that is loaded or loading gets it appended.
    onMainThread([&]() {
        if (folder->GetLoadState() != TFSLoadState::NotLoaded)
            folder->insertChild(file, -1);
    });
    return TFSStep::Success;
}

TFSActionCreateDirectory::TFSActionCreateDirectory(const TFSDirectoryItemPtr &folder,
                                                   const QString &name)
    : TFSAction(folder)
    , m_name(name)
{
}

QString TFSActionCreateDirectory::GetDescription() const
{
    return tr("Create folder \"%1\"").arg(m_name);
}

TFSDirectoryItemPtr TFSActionCreateDirectory::newItem() const
{
    std::lock_guard<std::mutex> guard(m_resultLock);
    return m_newItem;
}

TFSStep TFSActionCreateDirectory::execute()
{
    const QString error = checkItemName(m_name);
    if (!error.isEmpty())
        throw TFSError(QStringLiteral("EFSInvalidName"), error);
    auto folder = std::static_pointer_cast<TFSDirectoryItem>(GetItem());
    // Unlike TFSActionCreateFile, this action neither looks for the name nor asks first. A null
    // result from doCreateFolder makes it fail.
    TFSDirectoryItemPtr created = folder->doCreateFolder(m_name);
    if (!created)
        return TFSStep::Failure;
    {
        std::lock_guard<std::mutex> guard(m_resultLock);
        m_newItem = created;
    }
    onMainThread([&]() {
        if (folder->GetLoadState() != TFSLoadState::NotLoaded)
            folder->insertChild(created, -1);
    });
    return TFSStep::Success;
}

TFSActionLoadStream::TFSActionLoadStream(const TFSFileItemPtr &file)
    : TFSAction(file)
{
}

QString TFSActionLoadStream::GetDescription() const
{
    return tr("Load file \"%1\"")
        .arg(std::static_pointer_cast<TFSFileItem>(GetItem())->GetDisplayPath());
}

QByteArray TFSActionLoadStream::content() const
{
    // An empty array can mean an empty file or a load that is not Done; the state tells them
    // apart.
    if (GetState() != TFSActionState::Done)
        return QByteArray();
    std::lock_guard<std::mutex> guard(m_resultLock);
    return m_content;
}

TFSStep TFSActionLoadStream::execute()
{
    auto file = std::static_pointer_cast<TFSFileItem>(GetItem());
    QByteArray content;
    if (!file->doLoad(*this, content))
        return TFSStep::Failure;
    const qint64 size = content.size();
    {
        std::lock_guard<std::mutex> guard(m_resultLock);
        m_content = content;
    }
    onMainThread([&]() { file->setSize(size); });
    return TFSStep::Success;
}

TFSActionSaveStream::TFSActionSaveStream(const TFSFileItemPtr &file, const QByteArray &content)
    : TFSAction(file)
    , m_content(content)
{
}

QString TFSActionSaveStream::GetDescription() const
{
    return tr("Save file \"%1\"")
        .arg(std::static_pointer_cast<TFSFileItem>(GetItem())->GetDisplayPath());
}

void TFSActionSaveStream::releaseContent()
{
    m_content = QByteArray();
}

TFSStep TFSActionSaveStream::execute()
{
    auto file = std::static_pointer_cast<TFSFileItem>(GetItem());
    if (!file->doSave(*this, m_content))
        return TFSStep::Failure;
    // The size must be read before releaseContent, which leaves an empty array: a save of 5 bytes
    // would otherwise record 0. The content is released only after success, so a failed save still
    // has it for a retry.
    const qint64 size = m_content.size();
    releaseContent();
    onMainThread([&]() {
        file->setSize(size);
        TFSDirectoryItemPtr parent = file->parentFolder();
        // Links a saved file that its loaded folder does not list yet. A folder that is not loaded
        // is skipped, since a missing name says nothing there.
        if (parent && parent->GetLoadState() == TFSLoadState::Loaded
            && !parent->findChildByName(file->GetName()))
            parent->insertChild(file, -1);
    });
    return TFSStep::Success;
}

TFSActionDragDrop::TFSActionDragDrop(const TFSBaseItemPtr &target,
                                     const TFSBaseItemPtr &sourceParent,
                                     const TFSBaseItemPtr &dragged, int kind, int index)
    : TFSAction(target)
    , m_sourceParent(sourceParent)
    , m_dragged(dragged)
    , m_kind(kind)
    , m_index(index)
{
}

QString TFSActionDragDrop::GetDescription() const
{
    const QString name = m_dragged ? m_dragged->GetName() : QString();
    const QString target = GetItem()->GetName();
    if (m_kind == fsdkCopy)
        return tr("Copy \"%1\" to \"%2\"").arg(name, target);
    if (m_kind == fsdkMove)
        return tr("Move \"%1\" to \"%2\"").arg(name, target);
    return QString();
}

TFSStep TFSActionDragDrop::execute()
{
    const TFSBaseItemPtr target = GetItem();
    // The checks belong to the first call. In later phases the target may already hold part of the
    // result, and the drop has been accepted.
    if (m_plan.phase == 0) {
        // The wanted effect is tested as a bit. A move within one folder passes even without it
        // and is left to doDrop, where a directory does nothing and a virtual folder reorders; a
        // copy within one folder is refused below.
        const int wanted = m_kind == fsdkMove ? fsdeMove : fsdeCopy;
        if (!(target->GetDropEffects(m_sourceParent, m_dragged, m_index) & wanted)
            && m_sourceParent != target) {
            throw TFSError(QStringLiteral("EFSDrop"),
                           tr("\"%1\" cannot be dropped on \"%2\".")
                               .arg(m_dragged ? m_dragged->GetName() : QString(),
                                    target->GetName()));
        }
        if (m_sourceParent == target && m_kind == fsdkCopy)
            throw TFSError(QStringLiteral("EFSDrop"),
                           tr("\"%1\" cannot be copied into its own folder.")
                               .arg(m_dragged ? m_dragged->GetName() : QString()));
    }
    return target->doDrop(*this);
}

TFSStep TFSActionDragDrop::subActionsFinished()
{
    if (!subActions().isEmpty())
        return TFSStep::Failure;
    // Goes straight to doDrop, which resumes at the phase stored in the plan. If a sub-action is
    // left over, the drop ends as failed and no later phase runs.
    return GetItem()->doDrop(*this);
}

} // namespace tessellon

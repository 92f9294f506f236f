#pragma once

// The file-tree model shared by the project panel, the FTP panel and the transfer queue:
// reference-counted items (virtual folders, files and folders of a file system) and the
// actions that work on them (reload, rename, delete, create, load, save, copy and move).
// Actions run at once on the calling thread or in the background on the process-wide
// executor (fsexecutor.h). Tree changes and listener calls always happen on the UI thread.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantHash>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

class QObject;

namespace tessellon {

class TFSBaseItem;
class TFSFileBase;
class TFSFileItem;
class TFSDirectoryItem;
class TFSAction;
class TFSActionReload;
class TFSActionDeleteChild;
class TFSActionDragDrop;
class TFSActionLoadStream;
class TFSActionSaveStream;

using TFSBaseItemPtr = std::shared_ptr<TFSBaseItem>;
using TFSFileBasePtr = std::shared_ptr<TFSFileBase>;
using TFSFileItemPtr = std::shared_ptr<TFSFileItem>;
using TFSDirectoryItemPtr = std::shared_ptr<TFSDirectoryItem>;
using TFSActionPtr = std::shared_ptr<TFSAction>;

enum class TFSLoadState : int { NotLoaded = 0, Loading = 1, Loaded = 2 };
enum class TFSActionState : int { Waiting = 0, Running = 1, Stopped = 2, Done = 3, Failed = 4 };

// How a submitted action runs: Default follows the item's background flag.
enum class TFSRunMode { Default, Background, AtOnce };

enum TFSDropKind : int { fsdkCopy = 0, fsdkMove = 1 };
enum TFSDropEffect : int { fsdeNone = 0, fsdeCopy = 1, fsdeMove = 2 };

// Answers to "File ... already exists. Do you want to replace it ...?".
enum class TFSClashAnswer { Yes, No, NoToAll, YesToAll };

// Result of one execute step. Continue means the step added sub-actions and wants to run
// again once they have finished.
enum class TFSStep { Success, Failure, Continue };

// Raised by hooks; the action ends Failed with the class and message as its error fields.
class TFSError : public std::runtime_error
{
public:
    TFSError(const QString &errorClass, const QString &message);
    QString errorClass() const { return m_errorClass; }
    QString message() const { return m_message; }

private:
    QString m_errorClass;
    QString m_message;
};

// The user-visible texts of this layer.
namespace fstexts {
QString loadingFolderContent();
QString replaceQuestion(const QString &existing, const QString &incoming);
QString createQuestion(const QString &name);
} // namespace fstexts

using TFSActionHandler = std::function<void(const TFSActionPtr &)>;

// An ordered list of listeners. Each listener gets an id for removal; a listener bound to a
// context object is skipped once that object is gone. A listener that throws is skipped and
// the others still run. Nothing is told once the executor is shutting down.
class TFSActionHandlers
{
public:
    int add(TFSActionHandler handler, QObject *context = nullptr);
    void remove(int id);
    int count() const;
    void tell(const TFSActionPtr &action) const;

private:
    struct Entry
    {
        int id;
        TFSActionHandler handler;
        QPointer<QObject> context;
        bool hasContext;
    };
    mutable std::mutex m_lock;
    QList<Entry> m_entries;
    int m_nextId = 1;
};

// The questions asked on the UI thread while actions run. The UI installs the callbacks;
// tests answer them directly. Without a callback nothing is overwritten (No).
class TFSQuestions
{
public:
    // (question text, existing item's display path, incoming item's display path)
    using ReplaceQuestion =
        std::function<TFSClashAnswer(const QString &, const QString &, const QString &)>;
    // (question text, file name) -> create anew?
    using CreateQuestion = std::function<bool(const QString &, const QString &)>;

    static void setReplaceQuestion(ReplaceQuestion question);
    static void setCreateQuestion(CreateQuestion question);
    // True while a question is being shown (the transfer queue's progress window waits).
    static bool isQuestionShowing();

    // Called on the UI thread by the planners.
    static TFSClashAnswer askReplace(const QString &existing, const QString &incoming);
    static bool askCreate(const QString &name);
};

// One entry of a folder listing, made on the thread that runs the reload and turned into an
// item on the UI thread. `extra` carries what a file system needs beyond the common fields.
struct TFSListingRecord
{
    bool isFolder = false;
    QString path;
    quint32 attributes = 0;
    qint64 modifiedMs = 0; // milliseconds since the epoch, 0 when unknown
    qint64 size = -1;
    QVariantHash extra;
};

// Checks a new name for rename and create: refuses empty (after trimming), ".", "..", and
// names containing '/' or NUL. Returns an empty string when the name is fine, else the error.
QString checkItemName(const QString &name);

// ---------------------------------------------------------------------------------------------
// Items

class TFSBaseItem : public std::enable_shared_from_this<TFSBaseItem>
{
public:
    virtual ~TFSBaseItem();
    TFSBaseItem(const TFSBaseItem &) = delete;
    TFSBaseItem &operator=(const TFSBaseItem &) = delete;

    TFSBaseItemPtr self() { return shared_from_this(); }

    virtual QString GetCaption() const { return GetName(); }
    virtual QString GetName() const = 0;
    bool IsBackground() const { return m_background; }
    TFSLoadState GetLoadState() const { return TFSLoadState(m_loadState.load()); }
    void setLoadState(TFSLoadState state) { m_loadState.store(int(state)); }
    bool HasChildren();
    int GetChildCount() const;
    TFSBaseItemPtr GetChild(int index) const;
    QList<TFSBaseItemPtr> children() const;
    QString GetId();
    void setId(const QString &id);
    int GetImageIndex() const;
    void SetImageIndex(int index);
    int GetOpenImageIndex() const;
    void SetOpenImageIndex(int index);
    void RequestIcon();
    // The icon loader registers itself here (one for the program).
    static void setIconRequester(std::function<void(const TFSBaseItemPtr &)> requester);

    int GetDropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item,
                       int index);
    TFSActionPtr DragDrop(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item,
                          int kind, int index, const TFSActionHandler &handler = {},
                          TFSRunMode mode = TFSRunMode::Default);
    virtual bool Contains(const TFSBaseItemPtr &item) const;
    TFSActionPtr DeleteChild(int index, const TFSActionHandler &handler = {},
                             TFSRunMode mode = TFSRunMode::Default);
    TFSActionPtr Rename(const QString &newName, const TFSActionHandler &handler = {},
                        TFSRunMode mode = TFSRunMode::Default);
    TFSActionPtr Reload(const TFSActionHandler &handler = {},
                        TFSRunMode mode = TFSRunMode::Default);
    int IndexOf(const TFSBaseItemPtr &child) const;

    // Inserting a child at once (-1 appends). Refused when it already is a child, is this
    // item, or contains this item.
    bool insertChild(const TFSBaseItemPtr &child, int index = -1);

    virtual bool isFileSystemItem() const { return false; }
    virtual bool isVirtual() const { return false; }
    virtual bool isDirectory() const { return false; }

    // --- hooks of concrete classes (run on the thread that executes the action) ---
    virtual bool hasChildrenUnloaded() { return false; }
    // Renames on the file system; the base accepts any valid name.
    virtual bool doRename(const QString &newName);
    // Applied on the UI thread after a successful rename.
    virtual void setName(const QString &newName);
    virtual bool doReload(QList<TFSListingRecord> &records);
    virtual TFSBaseItemPtr makeChildFromRecord(const TFSListingRecord &record);
    // Whether makeChildFromRecord may run on the thread that lists (the reload then hands
    // finished items to the UI thread, which only merges them). File systems whose items are
    // safe to make anywhere say yes; the default keeps it on the UI thread.
    virtual bool makesChildrenOffMainThread() const { return false; }
    virtual TFSStep doDeleteChild(TFSActionDeleteChild &action);
    virtual int dropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item);
    virtual TFSStep doDrop(TFSActionDragDrop &action);
    // Whether a dragged item lies on other storage than this folder (views offer copy rather
    // than move by default then).
    virtual bool isOnOtherRoot(const TFSBaseItemPtr &) const { return false; }

    // Children editing, thread-safe; the actions call these on the UI thread.
    bool removeChild(const TFSBaseItemPtr &child);
    void clearChildren();
    // Runs `fn` with the children list locked.
    void withChildrenLocked(const std::function<void(QList<TFSBaseItemPtr> &)> &fn);

protected:
    explicit TFSBaseItem(bool background);
    // Submits an action made by an operation: adds the handler, then runs it by mode.
    static TFSActionPtr submit(const TFSActionPtr &action, const TFSActionHandler &handler,
                               TFSRunMode mode);

    const bool m_background;
    std::atomic<int> m_loadState{0};
    mutable std::mutex m_childrenLock;
    QList<TFSBaseItemPtr> m_children;
    mutable std::mutex m_dataLock;
    QString m_id;
    int m_imageIndex = -1;
    int m_openImageIndex = -1;
};

// The placeholder child shown while a background folder loads; one for the program.
class TFSLoadingItem : public TFSBaseItem
{
public:
    static TFSBaseItemPtr instance();
    QString GetName() const override;
    bool Contains(const TFSBaseItemPtr &) const override { return false; }

private:
    TFSLoadingItem();
};

// A virtual folder of a project: a caption and a user-ordered list of links.
class TFSVirtualItem : public TFSBaseItem
{
public:
    static std::shared_ptr<TFSVirtualItem> create(const QString &caption);
    QString GetName() const override;
    void setCaption(const QString &caption);
    bool isVirtual() const override { return true; }
    bool Contains(const TFSBaseItemPtr &item) const override;

    std::shared_ptr<TFSVirtualItem> addVirtual(const QString &caption, int index = -1);
    bool insertItem(const TFSBaseItemPtr &item, int index);
    int addItem(const TFSBaseItemPtr &item);

    void setName(const QString &newName) override { setCaption(newName); }
    bool doReload(QList<TFSListingRecord> &) override { return true; }
    TFSStep doDeleteChild(TFSActionDeleteChild &action) override;
    int dropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item) override;
    TFSStep doDrop(TFSActionDragDrop &action) override;

private:
    explicit TFSVirtualItem(const QString &caption);
    QString m_caption;
};

// An item of a file system: a path and a modification time, known to its class's registry.
class TFSFileBase : public TFSBaseItem
{
public:
    QString GetPath() const;
    virtual QString GetDisplayPath() const { return GetPath(); }
    QDateTime GetModified() const;
    qint64 modifiedMs() const { return m_modifiedMs.load(); }
    void setModifiedMs(qint64 ms) { m_modifiedMs.store(ms); }
    quint32 attributes() const { return m_attributes.load(); }
    void setAttributes(quint32 attributes) { m_attributes.store(attributes); }
    virtual QString parentPath() const = 0;
    // The item of the containing folder, if one is alive or can be made.
    virtual TFSDirectoryItemPtr parentFolder() const = 0;
    // A symbolic link is deleted as itself, never through its target.
    virtual bool isSymbolicLink() const { return false; }
    // A link to a folder that contains the link: copying through it would never end.
    virtual bool isLoopingLink() const { return false; }
    virtual QString attributeText() const { return QString(); }

    bool isFileSystemItem() const override { return true; }
    QString GetName() const override;
    // Sets the path (registries are re-keyed by the concrete class).
    void setPath(const QString &path);

protected:
    TFSFileBase(const QString &path, bool background);
    // The name part of a path in this file system.
    virtual QString nameOfPath(const QString &path) const = 0;

private:
    mutable std::mutex m_pathLock;
    QString m_path;
    std::atomic<qint64> m_modifiedMs{0};
    std::atomic<quint32> m_attributes{0};
};

class TFSFileItem : public TFSFileBase
{
public:
    qint64 GetSize() const { return m_size.load(); }
    void setSize(qint64 size) { m_size.store(size); }
    TFSActionPtr Load(const TFSActionHandler &handler = {},
                      TFSRunMode mode = TFSRunMode::Default);
    TFSActionPtr Save(const QByteArray &content, const TFSActionHandler &handler = {},
                      TFSRunMode mode = TFSRunMode::Default);

    // Hooks: read the whole file / write the given content.
    virtual bool doLoad(TFSActionLoadStream &action, QByteArray &content) = 0;
    virtual bool doSave(TFSActionSaveStream &action, const QByteArray &content) = 0;

protected:
    using TFSFileBase::TFSFileBase;

private:
    std::atomic<qint64> m_size{-1};
};

class TFSDirectoryItem : public TFSFileBase
{
public:
    bool isDirectory() const override { return true; }
    TFSActionPtr CreateFile(const QString &name, const TFSActionHandler &handler = {},
                            TFSRunMode mode = TFSRunMode::Default, bool checkExists = true);
    TFSActionPtr CreateDirectory(const QString &name, const TFSActionHandler &handler = {},
                                 TFSRunMode mode = TFSRunMode::Default);

    // A loaded file-system child with that name, or none.
    virtual TFSFileBasePtr findChildByName(const QString &name) const;
    // Hooks: create on the file system and make the new item (returned; null on failure).
    virtual TFSFileItemPtr doCreateFile(const QString &name) = 0;
    virtual TFSDirectoryItemPtr doCreateFolder(const QString &name) = 0;
    // Deletes one child that is a file, a link or an empty folder.
    virtual bool deleteEntry(const TFSFileBasePtr &child) = 0;
    // Names compare exactly unless a file system says otherwise.
    virtual bool sameName(const QString &a, const QString &b) const { return a == b; }

    // The generic recursive delete and copy/move planners.
    TFSStep doDeleteChild(TFSActionDeleteChild &action) override;
    TFSStep doDrop(TFSActionDragDrop &action) override;

protected:
    using TFSFileBase::TFSFileBase;
};

// The live items of one file-system class, keyed by path, holding no reference.
class TFSFileItemInstances
{
public:
    explicit TFSFileItemInstances(bool caseSensitive) : m_caseSensitive(caseSensitive) {}
    using Filter = std::function<bool(const TFSFileBasePtr &)>;
    void add(const TFSFileBasePtr &item);
    // Called from the item's destructor with the path it was last known by.
    void remove(const TFSFileBase *item, const QString &path);
    int count() const;
    // The live item for `path` (that `accept`, when given, agrees to), or none.
    TFSFileBasePtr find(const QString &path, const Filter &accept = {}) const;
    // The live item for `path`, or the one `make` returns, registered, in one step (so two
    // threads asking for the same path get the same item). `make` must not use the registry.
    TFSFileBasePtr findOrAdd(const QString &path, const std::function<TFSFileBasePtr()> &make);
    QList<TFSFileBasePtr> items() const;
    // Re-keys every entry whose path is `oldPath` or starts with `oldPath + separator` (and
    // whose item `accept` agrees to). Returns the live items re-keyed, with their new paths.
    QList<std::pair<TFSFileBasePtr, QString>> rekey(const QString &oldPath,
                                                    const QString &newPath, QChar separator,
                                                    const Filter &accept = {});

private:
    QString key(const QString &path) const;
    struct Entry
    {
        const TFSFileBase *raw;
        std::weak_ptr<TFSFileBase> item;
        QString path;
    };
    const bool m_caseSensitive;
    mutable std::mutex m_lock;
    std::multimap<QString, Entry> m_entries;
};

// ---------------------------------------------------------------------------------------------
// Actions

class TFSAction : public std::enable_shared_from_this<TFSAction>
{
public:
    virtual ~TFSAction();
    TFSAction(const TFSAction &) = delete;
    TFSAction &operator=(const TFSAction &) = delete;

    TFSBaseItemPtr GetItem() const { return m_item; }
    qint64 GetTotal() const;
    qint64 GetPosition() const;
    QString GetMessage() const;
    int GetTag() const;
    void SetTag(int tag);
    bool IsQueued() const;
    TFSActionState GetState() const;
    QString GetErrorClass() const;
    QString GetErrorDetail() const;
    virtual QString GetDescription() const = 0;
    int AddHandler(const TFSActionHandler &handler, QObject *context = nullptr);
    void RemoveHandler(int id);
    bool Queue(bool atFront = false);
    bool Stop();
    bool Dequeue();

    // Listeners told when any action ends, and when an action enters or leaves the queue.
    static int AddGlobalHandler(const TFSActionHandler &handler, QObject *context = nullptr);
    static void RemoveGlobalHandler(int id);
    static int AddQueueHandler(const TFSActionHandler &handler, QObject *context = nullptr);
    static void RemoveQueueHandler(int id);

    TFSActionPtr parentAction() const { return m_parent.lock(); }
    TFSActionPtr topAction();
    QList<TFSActionPtr> subActions() const;
    void addSubAction(const TFSActionPtr &sub);
    // True when a stop or removal was asked of this action or one of its parents.
    bool isStopRequested() const;
    // Status and progress; written through to the parents so the queue shows the top action
    // with the progress of the step under way.
    void setMessage(const QString &message);
    void setProgress(qint64 total, qint64 position);
    void addPosition(qint64 delta);

    // The clash answer kept for the whole top-level action once "to all" was chosen.
    std::optional<TFSClashAnswer> stickyAnswer() const;
    void setStickyAnswer(TFSClashAnswer answer);

    // The action whose step runs on the calling thread (the innermost one), or none. Hooks
    // that are not handed their action report status lines to it.
    static TFSAction *current();

    // Runs by mode (what the submitting operations use).
    void submit(TFSRunMode mode);
    // One round of the run algorithm on the calling thread. Returns the state afterwards.
    TFSActionState run();

protected:
    explicit TFSAction(TFSBaseItemPtr item);
    // The action's own work. May add sub-actions and return Continue.
    virtual TFSStep execute() = 0;
    // Runs when the sub-actions present at the start of a round are all gone or none is
    // waiting. By default: success when none is left.
    virtual TFSStep subActionsFinished();
    // Runs `step` on the UI thread and waits; errors inside it are swallowed.
    static void onMainThread(const std::function<void()> &step);

private:
    friend class TFSActionExecutor;
    void clearErrorFields();
    // A retry runs the failed steps again: failed sub-actions go back to Waiting.
    void resetFailedSubActions();
    void setError(const QString &errorClass, const QString &detail);
    void tellEnded();
    void finishRound(TFSStep step);

    TFSBaseItemPtr m_item;
    std::weak_ptr<TFSAction> m_parent;
    mutable std::mutex m_lock;
    TFSActionState m_state = TFSActionState::Waiting;
    bool m_queued = false;   // belongs to the executor's queue
    bool m_inQueue = false;  // held in the queue list (guarded by the executor's lock)
    bool m_told = false;
    bool m_stopRequested = false;
    bool m_removeWhenFinished = false;
    qint64 m_total = 0;
    qint64 m_position = 0;
    QString m_message;
    QString m_errorClass;
    QString m_errorDetail;
    int m_tag = 0;
    std::optional<TFSClashAnswer> m_stickyAnswer;
    QList<TFSActionPtr> m_subActions;
    TFSActionHandlers m_handlers;
};

class TFSActionReload : public TFSAction
{
public:
    static std::shared_ptr<TFSActionReload> create(const TFSBaseItemPtr &item);
    QString GetDescription() const override;
    QList<TFSBaseItemPtr> addedItems() const;
    QList<TFSBaseItemPtr> removedItems() const;

protected:
    TFSStep execute() override;

private:
    using TFSAction::TFSAction;
    mutable std::mutex m_resultLock;
    QList<TFSBaseItemPtr> m_added;
    QList<TFSBaseItemPtr> m_removed;
};

class TFSActionRename : public TFSAction
{
public:
    TFSActionRename(const TFSBaseItemPtr &item, const QString &newName);
    QString GetDescription() const override;
    QString newName() const { return m_newName; }
    QString oldName() const { return m_oldName; }

protected:
    TFSStep execute() override;

private:
    QString m_newName;
    QString m_oldName;
};

class TFSActionDeleteChild : public TFSAction
{
public:
    TFSActionDeleteChild(const TFSBaseItemPtr &parent, const TFSBaseItemPtr &child);
    QString GetDescription() const override;
    TFSBaseItemPtr child() const { return m_child; }

    // Working state of the recursive delete (TFSDirectoryItem::doDeleteChild).
    struct Plan
    {
        bool reloadTried = false;
        bool contentsPlanned = false;
    };
    Plan plan;

protected:
    TFSStep execute() override;
    // Runs the delete step again: the folder whose contents are gone can now be deleted.
    TFSStep subActionsFinished() override;

private:
    TFSBaseItemPtr m_child;
};

class TFSActionInsertChild : public TFSAction
{
public:
    TFSActionInsertChild(const TFSBaseItemPtr &parent, const TFSBaseItemPtr &child, int index);
    QString GetDescription() const override { return QString(); }

protected:
    TFSStep execute() override;

private:
    TFSBaseItemPtr m_child;
    int m_index;
};

class TFSActionCreateFile : public TFSAction
{
public:
    TFSActionCreateFile(const TFSDirectoryItemPtr &folder, const QString &name,
                        bool checkExists);
    QString GetDescription() const override;
    TFSFileItemPtr newItem() const;

protected:
    TFSStep execute() override;

private:
    QString m_name;
    bool m_checkExists;
    mutable std::mutex m_resultLock;
    TFSFileItemPtr m_newItem;
};

class TFSActionCreateDirectory : public TFSAction
{
public:
    TFSActionCreateDirectory(const TFSDirectoryItemPtr &folder, const QString &name);
    QString GetDescription() const override;
    TFSDirectoryItemPtr newItem() const;

protected:
    TFSStep execute() override;

private:
    QString m_name;
    mutable std::mutex m_resultLock;
    TFSDirectoryItemPtr m_newItem;
};

class TFSActionLoadStream : public TFSAction
{
public:
    explicit TFSActionLoadStream(const TFSFileItemPtr &file);
    QString GetDescription() const override;
    // The content; empty unless the action is Done.
    QByteArray content() const;

protected:
    TFSStep execute() override;

private:
    mutable std::mutex m_resultLock;
    QByteArray m_content;
};

class TFSActionSaveStream : public TFSAction
{
public:
    TFSActionSaveStream(const TFSFileItemPtr &file, const QByteArray &content);
    QString GetDescription() const override;
    void releaseContent();

protected:
    TFSStep execute() override;

private:
    QByteArray m_content;
};

class TFSActionDragDrop : public TFSAction
{
public:
    TFSActionDragDrop(const TFSBaseItemPtr &target, const TFSBaseItemPtr &sourceParent,
                      const TFSBaseItemPtr &dragged, int kind, int index);
    QString GetDescription() const override;
    TFSBaseItemPtr sourceParent() const { return m_sourceParent; }
    TFSBaseItemPtr dragged() const { return m_dragged; }
    int kind() const { return m_kind; }
    int index() const { return m_index; }

    // Working state of the folder copy/move planner (TFSDirectoryItem::doDrop).
    struct Plan
    {
        int phase = 0;
        TFSFileBasePtr destination;
        std::shared_ptr<TFSActionLoadStream> load;
        std::shared_ptr<TFSActionCreateFile> createFile;
        std::shared_ptr<TFSActionCreateDirectory> createFolder;
        QByteArray buffer;
    };
    Plan &plan() { return m_plan; }

protected:
    TFSStep execute() override;
    TFSStep subActionsFinished() override;

private:
    TFSBaseItemPtr m_sourceParent;
    TFSBaseItemPtr m_dragged;
    int m_kind;
    int m_index;
    Plan m_plan;
};

} // namespace tessellon

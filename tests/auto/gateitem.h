#pragma once

// A background folder for file-tree tests whose listing waits until the test opens its gate,
// so that actions can be looked at while they run or wait behind it.

#include "projects/fsexecutor.h"
#include "projects/fstree.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class GateItem : public tessellon::TFSBaseItem
{
public:
    static std::shared_ptr<GateItem> create(const QString &name)
    {
        return std::shared_ptr<GateItem>(new GateItem(name));
    }
    QString GetName() const override { return m_name; }
    bool doReload(QList<tessellon::TFSListingRecord> &) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_reloadOnMainThread = tessellon::TFSActionExecutor::isMainThread();
        m_entered = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_open; });
        return true;
    }
    void open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    bool entered()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entered;
    }
    bool reloadOnMainThread()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reloadOnMainThread;
    }

private:
    explicit GateItem(const QString &name)
        : TFSBaseItem(true)
        , m_name(name)
    {
    }
    QString m_name;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_entered = false;
    bool m_reloadOnMainThread = true;
};

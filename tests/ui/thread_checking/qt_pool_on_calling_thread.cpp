// Linked only into the interface's threaded tests of the ThreadSanitizer
// build. Qt Gui 6.4 cuts big pieces of painting (fills of a hundred spans or
// more, such as a scroll bar's edge), image conversions and smooth scaling
// into slices for QThreadPool::globalInstance() and waits for them on a
// QSemaphore. Debian's Qt is not built for the checker: its mutexes and
// semaphores are bare futex calls it cannot see, so every slice's task,
// allocated on the window's thread and freed on a pooled one, reads as a race
// of Qt's with itself. A setMaxThreadCount() cannot prevent it: the pool
// always starts one thread.
//
// A program's own definition of a symbol comes before a library's, so this
// one takes the place of Qt's for every caller: each slice runs at once on
// the thread that asked for it, which is what Qt does itself when that thread
// belongs to the pool. The pixels are the same; only Qt's private helper
// threads are gone, and the threads the checker watches are the program's.
// Nothing of ours uses Qt's pool.

#include <QThreadPool>
#include <functional>

void QThreadPool::start(std::function<void()> functionToRun, int priority) {
    static_cast<void>(priority);
    functionToRun();
}

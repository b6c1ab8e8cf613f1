#pragma once
// A control member of a dialog: it stands for one control of the dialog's layout, attached by
// InitControlMember, and destroys the control when the member goes.

#include "glo/GLO_NonCopyable.h"

#include <QPointer>
#include <QWidget>

namespace afx {

template <class T>
class Ctrl_t : glo::NonCopyable_t {
public:
    Ctrl_t() = default;
    virtual ~Ctrl_t() { delete m_control.data(); }

    bool HasWindow() const noexcept { return !m_control.isNull(); }
    T* Get() const noexcept { return m_control.data(); }
    T* operator->() const noexcept { return m_control.data(); }
    void Attach(T& control) { m_control = &control; }

private:
    QPointer<T> m_control;
};

} // namespace afx

#pragma once

class QEvent;
class QProgressBar;

// The work state that the long-running editors keep (the looper managers and
// the firmware update, same values in each) and the progress bar it drives:
// the chunk events of a transfer fill the bar 0..100, those of a firmware
// write 80..100 behind the erase pass.
class CWorkStateProgress
{
  public:
    enum EWorkState
    {
        WORK_STATE_UPLOAD = 0,   // device to file
        WORK_STATE_DOWNLOAD = 1, // file to device
        WORK_STATE_UPDATE = 2,   // firmware update
        WORK_STATE_IDLE = 3,
    };

    EWorkState work_state() const { return m_eWorkState; }
    // The bar at 0 and shown; the work state is state.
    void begin_work_state(EWorkState state);
    // The bar hidden; idle again.
    void end_work_state();

  protected:
    virtual ~CWorkStateProgress() = default;
    void set_work_progress_bar(QProgressBar* bar) { m_pWorkBar = bar; }
    // Moves the bar by a progress event as the work state asks (an idle
    // editor's bar stays); other events change nothing.
    void show_work_progress(const QEvent* event);

  private:
    QProgressBar* m_pWorkBar = nullptr;
    EWorkState m_eWorkState = WORK_STATE_IDLE;
};

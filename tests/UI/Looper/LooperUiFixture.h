#pragma once

#include "LooperData/LooperTestSupport.h"
#include "support/SoxTool.h"
#include "support/WidgetTestUtil.h"

#include "Orvandel.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"

#include <QDir>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// A looper in update mode on an open link, a private folder for WAV files
// and the managers' controls at hand.
class CLooperUiTest : public CLooperTest
{
  protected:
    static constexpr const char* TITLE_BASE = "Tessaly V2.8.10";

    // A WAV made by sox: a sine on each channel (1000 Hz, then 300 Hz), with
    // the plain PCM format tag.
    QString soxWav(const QString& name, int rate, int channels, int bits, double seconds = 0.05)
    {
        const QString path = tmp.filePath(name);
        QStringList args;
        args << "-n"
             << "-r" << QString::number(rate) << "-c" << QString::number(channels) << "-b"
             << QString::number(bits) << "-e"
             << "signed-integer"
             << "-t"
             << "wavpcm" << path;
        args << "synth" << QString::number(seconds) << "sine"
             << "1000";
        if (channels == 2)
            args << "sine"
                 << "300";
        EXPECT_TRUE(wavetest::RunSox(args));
        return path;
    }

    static QListWidget* list(CLooperManagerBase& dlg) { return dlg.findChild<QListWidget*>("m_lstSong"); }
    static QPushButton* button(CLooperManagerBase& dlg, const char* name)
    {
        return dlg.findChild<QPushButton*>(name);
    }
    static QStringList listTexts(CLooperManagerBase& dlg)
    {
        QStringList texts;
        for (int i = 0; i < list(dlg)->count(); ++i)
            texts << list(dlg)->item(i)->text();
        return texts;
    }
    static void select(CLooperManagerBase& dlg, int row) { list(dlg)->setCurrentRow(row); }

    // Imports a file into a slot, answering the overwrite question with Yes.
    void importInto(CLooperManagerBase& dlg, int row, const QString& path)
    {
        select(dlg, row);
        prompts().setCallback(
            [path](const ZERE::SPrompt& p, ZERE::SPromptAnswer& a)
            {
                if (p.eKind == ZERE::PROMPT_OPEN_FILE)
                    a.lstFiles = QStringList{path};
                else if (p.nButtons & ZERE::BUTTON_YES)
                    a.nButton = ZERE::BUTTON_YES;
                else
                    return false;
                return true;
            });
        dlg.OnDownloadSong();
        prompts().setCallback(nullptr);
    }

    void exportTo(CLooperManagerBase& dlg, int row, const QString& path)
    {
        select(dlg, row);
        prompts().answerFile(path);
        dlg.OnUploadSong();
    }

    // The audio of a slot as the song store reads it back.
    static std::vector<BYTE> slotAudio(CLooperSongData& songs, int row)
    {
        std::vector<BYTE> audio(songs.get_file_length(UINT(row)));
        EXPECT_EQ(songs.read_file(UINT(row), audio.data(), DWORD(audio.size()), nullptr),
                  LOOPER_ACTION_SUCCESS);
        return audio;
    }

    // Requests that touched the NAND with a command of the given kind.
    size_t nandRequests(uint8_t cmd) const
    {
        size_t n = 0;
        for (const SSimRequest& r : requestsOf(cmd))
            n += r.type == FLASH_TYPE_NAND;
        return n;
    }

    QTemporaryDir tmp;
};

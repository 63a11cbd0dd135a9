// MIDI input and output of the multimedia system. Every port is virtual:
// simulated devices and tests create named ports (platform/winmm/virtual_ports.h)
// and can add or remove them while programs run; port numbers are the
// places in the current list, as on a system whose MIDI drivers change.
// Input arrives on a thread of this layer (never the caller's) through the
// CALLBACK_FUNCTION given to midiInOpen. System-exclusive input fills the
// buffers given with midiInAddBuffer, each returned with MIM_LONGDATA.
// Long output reaches the port's device before midiOutLongMsg returns, or,
// on a device that takes its bytes on the layer's thread
// (VirtualPortPair::SetAsynchronousOutput), later: MHDR_DONE tells which.
#pragma once

#include "platform/win32/types.h"

typedef UINT MMRESULT;
typedef UINT MMVERSION;
struct HMIDIIN__;
struct HMIDIOUT__;
typedef HMIDIIN__* HMIDIIN;
typedef HMIDIOUT__* HMIDIOUT;
typedef HMIDIIN* LPHMIDIIN;
typedef HMIDIOUT* LPHMIDIOUT;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NOMEM 7
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define MIDIERR_UNPREPARED 64
#define MIDIERR_STILLPLAYING 65

#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_FUNCTION 0x00030000u

#define MIM_OPEN 0x3C1
#define MIM_CLOSE 0x3C2
#define MIM_DATA 0x3C3
#define MIM_LONGDATA 0x3C4
#define MIM_ERROR 0x3C5
#define MIM_LONGERROR 0x3C6
#define MIM_MOREDATA 0x3CC

// midiInOpen flag: MIM_MOREDATA instead of MIM_DATA while more short
// messages wait behind the one delivered.
#define MIDI_IO_STATUS 0x00000020u

#define MHDR_DONE 0x00000001u
#define MHDR_PREPARED 0x00000002u
#define MHDR_INQUEUE 0x00000004u

#define MAXPNAMELEN 32

struct MIDIINCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD dwSupport;
};
typedef MIDIINCAPSA* LPMIDIINCAPSA;

struct MIDIOUTCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  WORD wTechnology;
  WORD wVoices;
  WORD wNotes;
  WORD wChannelMask;
  DWORD dwSupport;
};
typedef MIDIOUTCAPSA* LPMIDIOUTCAPSA;

struct MIDIINCAPSW {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwSupport;
};
typedef MIDIINCAPSW* LPMIDIINCAPSW;

struct MIDIOUTCAPSW {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  WORD wTechnology;
  WORD wVoices;
  WORD wNotes;
  WORD wChannelMask;
  DWORD dwSupport;
};
typedef MIDIOUTCAPSW* LPMIDIOUTCAPSW;

#define MOD_MIDIPORT 1

struct MIDIHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  MIDIHDR* lpNext;
  DWORD_PTR reserved;
  DWORD dwOffset;
  DWORD_PTR dwReserved[8];
};
typedef MIDIHDR* LPMIDIHDR;

// The input callback: (handle, message, instance data, param 1, param 2);
// for MIM_DATA param 1 is the packed message (status in the low byte) and
// param 2 the time stamp in milliseconds since midiInStart; for MIM_LONGDATA
// param 1 is the returned MIDIHDR (dwBytesRecorded bytes filled, MHDR_DONE
// set).
typedef void (*MIDIINPROC)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

UINT midiInGetNumDevs();
UINT midiOutGetNumDevs();
MMRESULT midiInGetDevCapsA(UINT_PTR deviceID, LPMIDIINCAPSA caps, UINT size);
MMRESULT midiOutGetDevCapsA(UINT_PTR deviceID, LPMIDIOUTCAPSA caps, UINT size);
MMRESULT midiInGetDevCapsW(UINT_PTR deviceID, LPMIDIINCAPSW caps, UINT size);
MMRESULT midiOutGetDevCapsW(UINT_PTR deviceID, LPMIDIOUTCAPSW caps, UINT size);

MMRESULT midiInOpen(LPHMIDIIN handle, UINT deviceID, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInStop(HMIDIIN handle);
// Returns every buffer still held, each with MHDR_DONE, through MIM_LONGDATA
// (on the calling thread).
MMRESULT midiInReset(HMIDIIN handle);
// MIDIERR_STILLPLAYING while buffers are still held (reset first).
MMRESULT midiInClose(HMIDIIN handle);
// Input buffers for system-exclusive data. A message longer than a buffer
// goes on in the next one; with no buffer left the rest is lost.
MMRESULT midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size);
MMRESULT midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size);
MMRESULT midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size);

MMRESULT midiOutOpen(LPHMIDIOUT handle, UINT deviceID, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message);
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size);
// MIDIERR_STILLPLAYING while the header is queued (not yet MHDR_DONE).
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size);
MMRESULT midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT size);
// Gives back every queued long message (MHDR_DONE, not sent).
MMRESULT midiOutReset(HMIDIOUT handle);
// MIDIERR_STILLPLAYING while long messages are queued (reset first).
MMRESULT midiOutClose(HMIDIOUT handle);

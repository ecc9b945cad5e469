#!/usr/bin/python3
"""Claims the X screen's compositing-manager selection (_NET_WM_CM_S0) without
compositing, so the program draws its window as on a composited desktop: with its
transparent margin and shadow. The pictures are taken that way, as most desktops show it.

  compositor-standin.py                 holds the selection until ended
  compositor-standin.py -- COMMAND...   holds it while COMMAND runs, exits with its status
"""
import subprocess
import sys
import tkinter

root = tkinter.Tk()
root.withdraw()
root.selection_own(selection="_NET_WM_CM_S0")
root.update()
print("ready", flush=True)

command = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
if not command:
    root.mainloop()
    sys.exit(0)

child = subprocess.Popen(command)


def poll():
    if child.poll() is None:
        root.after(200, poll)
    else:
        root.quit()


root.after(200, poll)
root.mainloop()
sys.exit(child.returncode)

#pragma once
// Child processes of the viewer.

// Runs the user's command interpreter until EXIT; with too little memory it
// only sets pending_status.
void dos_shell();

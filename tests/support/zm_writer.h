#pragma once
// Our own writer of ZM animation files, all three versions, for fixtures and demos.

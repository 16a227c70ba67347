# Sourced by scripts/run: the run folder's db.db3, made from the IEEE folder's files unless the
# one there holds newer data (an orvelanth-db update made there), which is kept. Which data is
# newer is the data date that orvelanth-db info shows, not the files' times.

# data_date TOOL DB: the date of the database's data, empty where it has none (or is none).
data_date() {
    "$1" info --db "$2" 2>/dev/null | sed -n 's/^data\t\([0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\)\t.*/\1/p'
}

# run_database TOOL DB FOLDER [BUILD_OPTION]...: builds the registry files of the folder (build
# finds them, merged as update merges them) beside DB and puts that in its place, unless DB's data
# is newer. Sets RUN_DATABASE_NOTE to what it did, a line for the user.
run_database() {
    local tool=$1 db=$2 folder=$3 fresh="$2.from-folder" new old
    shift 3
    rm -f "$fresh"
    if ! "$tool" build -o "$fresh" "$folder" "$@"; then
        rm -f "$fresh"
        return 1
    fi
    new=$(data_date "$tool" "$fresh")
    old=
    local replaced=""
    if [ -e "$db" ]; then
        replaced=", in place of a file with no data date"
        old=$(data_date "$tool" "$db")
        if [ -n "$old" ] && [[ "$old" > "$new" ]]; then
            rm -f "$fresh"
            RUN_DATABASE_NOTE="kept $db: its data of $old is newer than the $new of $folder (delete it to start again from the folder)"
            return 0
        fi
    fi
    # A journal left beside the old file would be played into the new one.
    rm -f "$db-journal" "$db-wal" "$db-shm"
    mv -f "$fresh" "$db"
    [ -n "$old" ] && replaced=", in place of its data of $old"
    RUN_DATABASE_NOTE="made $db from $folder: data of $new$replaced"
}

# Sourced by the scripts: ieee_data_dir prints the folder of the IEEE registry files to build
# from, whichever of /var/lib/ieee-data (where Debian's update-ieee-data writes newer files) and
# /usr/share/ieee-data (the ieee-data package's own) has the newer oui.txt.
ieee_data_dir() {
    local updated=/var/lib/ieee-data shipped=/usr/share/ieee-data
    if [ -f "$updated/oui.txt" ] && ! [ "$shipped/oui.txt" -nt "$updated/oui.txt" ]; then
        echo "$updated"
    else
        echo "$shipped"
    fi
}

alter table SyncInfo alter IDStr type varchar(500);
alter table MailAccounts alter InLogin type varchar(1500);
alter table MailSMTPServers alter Login type varchar(1500);
update DBParams set DBSubVersion=2;
